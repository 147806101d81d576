#include "cli/InfoCommand.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "app/DeepCheck.h"
#include "app/PlayerProbe.h"
#include "formats/MPEGFrameWalk.h"
#include "player/PlayerLibrary.h"
#include "support/FileName.h"
#include "support/FileUtil.h"
#include "support/Language.h"

#include <array>
#include <cstdio>
#include <optional>

namespace tagwright {

namespace {

constexpr std::array<const char*, 5> kTypeNames{"unknown", "wav", "mp3", "ogg", "wma"};  // by TInfoType

const char* TypeName(TInfoType Type) { return Type < kTypeNames.size() ? kTypeNames[Type] : kTypeNames[0]; }

void Write(std::FILE* Stream, const QByteArray& Bytes) { std::fwrite(Bytes.constData(), 1, Bytes.size(), Stream); }

int Usage(const QString& Problem, const TLangText& Lang) {
  Write(stderr, (QStringLiteral("tagwright-cli info: ") + Problem + QLatin1Char('\n') +
                 Lang(QStringLiteral("вызов: tagwright-cli info [--json] [--no-device-check] [--no-probe] FILE...\n"
                                     "  Показывает частоту, каналы, битрейт и подробности MPEG каждого файла WAV, "
                                     "MP3, Ogg Vorbis или WMA,\n  его теги, что проход по всем кадрам MP3-файла находит неверным, и открывает ли его проигрыватель.\n"
                                     "  --json             по объекту JSON на файл и строку\n"
                                     "  --no-device-check  проверять файлы и без устройства вывода звука\n"
                                     "  --no-probe         только сведения о потоке, без проверки проигрывателем\n"),
                      QStringLiteral("usage: tagwright-cli info [--json] [--no-device-check] [--no-probe] FILE...\n"
                                     "  Prints sample rate, channels, bit rate and the MPEG details of each WAV, MP3, Ogg Vorbis\n"
                                     "  or WMA file, its tags, what a walk over all the frames of an MP3 file finds wrong, and\n"
                                      "  whether the player opens it.\n"
                                     "  --json             one JSON object per file and line\n"
                                     "  --no-device-check  probe the files even without a sound output device\n"
                                     "  --no-probe         only the stream info: do not ask the player whether the files play\n")))
                    .toUtf8());
  return 2;
}

QString ReadProblem(const QString& FileName, const TLangText& Lang) {
  if (!TFileUtil::NameTaken(FileName)) return Lang(QStringLiteral("нет такого файла"), QStringLiteral("no such file"));
  if (!TFileUtil::FileExists(FileName)) return Lang(QStringLiteral("это не файл"), QStringLiteral("not a file"));
  return Lang(QStringLiteral("не распознан как звук WAV, MP3, Ogg Vorbis или WMA"),
              QStringLiteral("not recognised as WAV, MP3, Ogg Vorbis or WMA audio"));
}

}  // namespace

QJsonObject InfoToJson(const TInfoData& Info) {
  QJsonObject info{
      {"loaded", Info.isLoaded},
      {"type", TypeName(Info.InfoType)},
      {"size", Info.FileSize},
      {"duration", Info.Common.DurationSec},
      {"bitrate", Info.Common.BitRate},
      {"samplerate", Info.Common.SampleRate},
      {"channels", Info.GetChannelsString()},
  };
  info.insert("mp3", Info.MP3.Exists ? QJsonObject{{"version", Info.MP3.Version},
                                                   {"layer", Info.MP3.Layer},
                                                   {"vbr", Info.MP3.VBR},
                                                   {"encoder", Info.MP3.Encoder}}
                                     : QJsonValue(QJsonValue::Null));
  info.insert("ogg", Info.OGG.Exists ? QJsonObject{{"vendor", Info.OGG.Vendor}} : QJsonValue(QJsonValue::Null));
  return info;
}

QJsonObject TagsToJson(const TTagData& Tags) {
  static constexpr std::array<const char*, 4> kTagTypes{"unknown", "id3", "ogg", "wma"};  // by TTagDataType
  const TTagID31& v1 = Tags.ID31;
  const TTagID32& v2 = Tags.ID32;
  const TTagOGG& ogg = Tags.OGG;
  const TTagWMA& wma = Tags.WMA;
  const auto id3v1 = [&] {
    return QJsonObject{{"title", v1.Title}, {"artist", v1.Artist}, {"album", v1.Album},
                       {"year", v1.Year},   {"genre", v1.Genre},   {"track", v1.Track},
                       {"comment", v1.Comment}};
  };
  const auto id3v2 = [&] {
    return QJsonObject{{"title", v2.Title},         {"artist", v2.Artist},
                       {"album", v2.Album},         {"year", v2.Year},
                       {"track", v2.Track},         {"genre", v2.Genre},
                       {"composer", v2.Composer},   {"encoder", v2.Encoder},
                       {"language", v2.Language},   {"link", v2.Link},
                       {"copyright", v2.Copyright_Intro}, {"comment", v2.Comment_Fade}};
  };
  const auto vorbis = [&] {
    return QJsonObject{{"title", ogg.Title},         {"artist", ogg.Artist},
                       {"album", ogg.Album},         {"year", ogg.Year},
                       {"track", ogg.Track},         {"genre", ogg.Genre},
                       {"performer", ogg.Performer}, {"description", ogg.Description},
                       {"comment", ogg.Comment},     {"fade", ogg.Fade},
                       {"intro", ogg.Intro}};
  };
  const auto windowsMedia = [&] {
    return QJsonObject{{"title", wma.Title}, {"artist", wma.Artist}, {"album", wma.Album},
                       {"year", wma.Year},   {"track", wma.Track},   {"genre", wma.Genre},
                       {"comment", wma.Comment}};
  };
  // A tag that is not there is null, and its object is never built: each file would otherwise
  // pay for all four, where it has one or two.
  const auto orNull = [](bool Exists, const auto& Object) {
    return Exists ? QJsonValue(Object()) : QJsonValue(QJsonValue::Null);
  };
  return QJsonObject{
      {"loaded", Tags.isLoaded},
      {"type", kTagTypes[Tags.TagType < kTagTypes.size() ? Tags.TagType : 0]},
      {"id3v1", orNull(v1.Exists, id3v1)},
      {"id3v2", orNull(v2.Exists, id3v2)},
      {"ogg", orNull(ogg.Exists, vorbis)},
      {"wma", orNull(wma.Exists, windowsMedia)},
  };
}

static QString TagsLine(const TTagData& Tags, const TLangText& Lang) {
  QStringList kinds;
  if (Tags.ID32.Exists) kinds << QStringLiteral("ID3v2");
  if (Tags.ID31.Exists) kinds << QStringLiteral("ID3v1");
  if (Tags.OGG.Exists) kinds << QStringLiteral("Vorbis comment");
  if (Tags.WMA.Exists) kinds << QStringLiteral("WMA");
  if (kinds.isEmpty()) return Lang(QStringLiteral("Теги: нет\n"), QStringLiteral("Tags: none\n"));
  const QString names = Tags.GetArtistTitle();
  return Lang(QStringLiteral("Теги: "), QStringLiteral("Tags: ")) + kinds.join(QStringLiteral(", ")) +
         (names.isEmpty() ? QString() : QStringLiteral(": ") + names) + QLatin1Char('\n');
}

// The frame walk of an MP3 file: the player may well play a file that lacks most of its audio,
// and the stated length would then be all that info tells.
struct TWalkReport {
  TMPEGFrameWalk Walk;
  QList<TStreamFinding> Findings;
};

// Files the MPEG decoder played are walked as well, as the deep check walks them.
static std::optional<TWalkReport> WalkFrames(const TInfoData& Info, bool PlayedAsMPEG, const QString& File,
                                             const TLangText& Lang) {
  if (Info.InfoType != infoMP3 && !PlayedAsMPEG) return std::nullopt;
  TWalkReport report;
  if (!report.Walk.ReadFromFile(File)) return std::nullopt;
  report.Findings = DescribeFrameWalk(report.Walk, Lang);
  return report;
}

static QJsonValue WalkToJson(const std::optional<TWalkReport>& Report) {
  if (!Report) return QJsonValue(QJsonValue::Null);
  QJsonArray findings;
  for (const TStreamFinding& finding : Report->Findings)
    findings.append(QJsonObject{{"code", finding.Code}, {"text", finding.Text}});
  return QJsonObject{{"frames", Report->Walk.Frames()},
                     {"stated", Report->Walk.StatedFrames()},
                     {"findings", findings}};
}

static QString WalkLines(const TWalkReport& Report, const TLangText& Lang) {
  const TMPEGFrameWalk& walk = Report.Walk;
  QString text = Lang(QStringLiteral("Кадров: %1"), QStringLiteral("Frames: %1")).arg(walk.Frames());
  if (walk.StatedFrames() > 0)
    text += Lang(QStringLiteral(" из заявленных %1"), QStringLiteral(" of %1 stated")).arg(walk.StatedFrames());
  text += Report.Findings.isEmpty() ? Lang(QStringLiteral(", ошибок не найдено\n"), QStringLiteral(", no fault found\n"))
                                    : QStringLiteral("\n");
  for (const TStreamFinding& finding : Report.Findings)
    text += QStringLiteral("  ") + ReasonSentence(TReason{ReasonCodeOf(finding.Code), finding.Text}, Lang) + QLatin1Char('\n');
  return text;
}

// Why a file does not play, for a person.
static QString ProbeProblem(bool Playable, const TPlayerProbe& Probe, const TLangText& Lang) {
  return Playable ? QString() : ReasonSentence(Probe.LastReason(), Lang);
}

static QJsonObject ProbeToJson(bool Playable, const TPlayerProbe& Probe, const TLangText& Lang) {
  return QJsonObject{{"playable", Playable},
                     {"duration", Probe.LastDurationSec()},
                     {"backend", Probe.LastBackend()},
                     {"reason", ReasonName(Probe.LastReason().Code)},
                     {"error", ProbeProblem(Playable, Probe, Lang)}};
}

int RunInfoCommand(const QStringList& Arguments) {
  const TLangText lang = TLangText::ForUser();
  bool json = false;
  bool deviceRequired = true;
  bool probing = true;
  QStringList files;
  bool optionsEnded = false;
  for (const QString& argument : Arguments) {
    if (optionsEnded || !argument.startsWith(QLatin1Char('-')) || argument == QLatin1String("-")) {
      files << argument;
    } else if (argument == QLatin1String("--")) {
      optionsEnded = true;
    } else if (argument == QLatin1String("--json")) {
      json = true;
    } else if (argument == QLatin1String("--no-device-check")) {
      deviceRequired = false;
    } else if (argument == QLatin1String("--no-probe")) {
      probing = false;
    } else {
      return Usage(lang(QStringLiteral("неизвестный параметр "), QStringLiteral("unknown option ")) + argument, lang);
    }
  }
  if (files.isEmpty()) return Usage(lang(QStringLiteral("не указан файл"), QStringLiteral("no file given")), lang);

  std::optional<TPlayerProbe> probe;
  if (probing) {
    // The sound devices are tried only when they are asked for (see RunCheckOrConvert).
    if (deviceRequired) InitPlayerLibrary();
    SetSoundDeviceRequired(deviceRequired);
    probe.emplace();
  }

  int status = 0;
  TInfoData info;
  TTagData tags;
  bool first = true;
  for (const QString& file : files) {
    info.LoadFromFile(file, true);
    tags.LoadFromFile(file, true);
    if (info.InfoType == infoUnknown) {
      status = 1;
      Write(stderr, DisplayFileName(QStringLiteral("tagwright-cli info: ") + file + QStringLiteral(": ") +
                                    ReadProblem(file, lang) + QLatin1Char('\n'))
                        .toUtf8());
    }
    const bool playable = probe && probe->IsPlayable(file);
    const std::optional<TWalkReport> walk = WalkFrames(info, playable && probe->LastReadAsMPEG(), file, lang);
    if (json) {
      const QJsonObject line{{"file", file},
                             {"info", InfoToJson(info)},
                             {"tags", TagsToJson(tags)},
                             {"frames", WalkToJson(walk)},
                             {"probe", probe ? QJsonValue(ProbeToJson(playable, *probe, lang)) : QJsonValue(QJsonValue::Null)}};
      Write(stdout, QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    } else {
      QString text = (first ? QString() : QStringLiteral("\n")) + info.GetHint() + QLatin1Char('\n');
      if (tags.isLoaded) text += TagsLine(tags, lang);
      if (walk) text += WalkLines(*walk, lang);
      if (probe) {
        text += playable ? lang(QStringLiteral("Воспроизводится: %1 с (%2)\n"), QStringLiteral("Plays: %1 s (%2)\n"))
                               .arg(probe->LastDurationSec(), 0, 'f', 2)
                               .arg(probe->LastBackend())
                         : lang(QStringLiteral("Не воспроизводится: "), QStringLiteral("Does not play: ")) +
                               ProbeProblem(playable, *probe, lang) + QLatin1Char('\n');
      }
      Write(stdout, DisplayFileName(text).toUtf8());
    }
    first = false;
  }
  std::fflush(stdout);
  return status;
}

}  // namespace tagwright
