/*
 * Runs the "info" subcommand: it reads its own options, then takes each named file through the
 * stream reader, the tag reader, the player probe (unless --no-probe) and, for MPEG files, a walk
 * over every frame. Each file then becomes either a text block or one compact JSON line on stdout,
 * and any reading problem goes to stderr. One TInfoData and one TTagData are reused from file to
 * file. The probe must answer IsPlayable before its Last* values are read, and before the frame
 * walk, which asks whether the player read the file as MPEG. The exit status becomes 1 once any
 * file could not be read.
 */
#include "cli/InfoCommand.h"

#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>

#include "app/DeepCheck.h"
#include "app/PlayerProbe.h"
#include "cli/RunCommand.h"
#include "formats/MPEGFrameWalk.h"
#include "player/PlayerLibrary.h"
#include "support/FileName.h"
#include "support/FileUtil.h"
#include "support/Language.h"

#include <sys/stat.h>

#include <array>
#include <cerrno>
#include <cstdio>
#include <optional>

namespace tagwright {

namespace {

// Indexed by the TInfoType value. TypeName sends any value past the end to "unknown", so a type of
// 7 prints "unknown".
constexpr std::array<const char*, 5> kTypeNames{"unknown", "wav", "mp3", "ogg", "wma"};  // by TInfoType

const char* TypeName(TInfoType Type) { return Type < kTypeNames.size() ? kTypeNames[Type] : kTypeNames[0]; }

// Writes the bytes as given, adding no newline and doing no conversion, so callers pass text
// already encoded as UTF-8.
void Write(std::FILE* Stream, const QByteArray& Bytes) { std::fwrite(Bytes.constData(), 1, Bytes.size(), Stream); }

// Lang picks the Russian or the English text by the user's language. The result is encoded as
// UTF-8 for Write.
QByteArray UsageText(const TLangText& Lang) {
  return Lang(QStringLiteral("вызов: tagwright-cli info [--json] [--no-device-check] [--no-probe] FILE...\n"
                             "  Для каждого файла WAV, MP3, Ogg Vorbis или WMA показывает частоту дискретизации, каналы,\n"
                             "  битрейт, подробности MPEG и теги, ошибки, найденные при проверке всех кадров MP3-файла,\n"
                             "  и открывается ли файл в проигрывателе.\n"
                             "  --json             по строке на файл, в каждой — объект JSON\n"
                             "  --no-device-check  проверять файлы даже без устройства вывода звука\n"
                             "  --no-probe         только сведения о потоке, без проверки в проигрывателе\n"
                             "  -h, --help         эта справка\n"),
              QStringLiteral("usage: tagwright-cli info [--json] [--no-device-check] [--no-probe] FILE...\n"
                             "  Prints sample rate, channels, bit rate and the MPEG details of each WAV, MP3, Ogg Vorbis\n"
                             "  or WMA file, its tags, what a walk over all the frames of an MP3 file finds wrong, and\n"
                             "  whether the player opens it.\n"
                             "  --json             one JSON object a line, one line per file\n"
                             "  --no-device-check  probe the files even without a sound output device\n"
                             "  --no-probe         only the stream info: do not ask the player whether the files play\n"
                             "  -h, --help         this help\n"))
      .toUtf8();
}

// Writes the problem line and then the whole usage text to stderr. It returns kExitUsage so that
// callers can end with return Usage(...).
int Usage(const QString& Problem, const TLangText& Lang) {
  Write(stderr, (QStringLiteral("tagwright-cli info: ") + Problem + QLatin1Char('\n')).toUtf8() + UsageText(Lang));
  return kExitUsage;
}

// Whether the name is there and is something other than a regular file. Such a thing is never
// opened: a FIFO with no writer would keep the open waiting for ever, and a device may do anything.
bool IsThereButNoRegularFile(const QString& FileName) {
  // Zero-initialised, so nothing in it is indeterminate if stat leaves fields unset.
  struct stat status {};
  // A name that stat cannot find gives false. Such a name then goes through the normal loaders,
  // and ReadProblem reports it as missing or unreadable.
  return ::stat(EncodeFileName(FileName).constData(), &status) == 0 && !S_ISREG(status.st_mode);
}

// Why the stream reader gave no stream details for a regular file (or none at all).
QString ReadProblem(const QString& FileName, const TLangText& Lang) {
  // The file is opened here only to learn why the reader failed. If the open succeeds, the file
  // exists and is readable, so the fault lies in its format.
  if (TReadOnlyFile file; !file.Open(FileName)) {
    // errno is copied at once, before Lang or SystemReason can run calls that change it.
    const int error = errno;
    if (error == ENOENT) return Lang(QStringLiteral("нет такого файла"), QStringLiteral("no such file"));
    return Lang(QStringLiteral("не удалось прочитать: "), QStringLiteral("cannot be read: ")) + SystemReason(error);
  }
  // The reader is narrow by design: it takes the files a run works on and the kinds a player
  // shows details of; the player itself reads many more.
  return Lang(QStringLiteral("сведения о потоке неизвестны: модуль чтения понимает только MP3, Ogg Vorbis, WMA и "
                             "простой WAV (PCM, моно или стерео, данные сразу после описания формата)"),
              QStringLiteral("stream details unknown: this reader knows MP3, Ogg Vorbis, WMA and plain WAV (PCM, "
                             "mono or stereo, the data right after the format chunk)"));
}

// The player's verdict on one file as info shows it.
struct TVerdict {
  // True only when the player opened and played the file.
  bool Playable = false;
  // The length the player reported; 0 when it did not play.
  double DurationSec = 0;
  QString Backend;
  // Why the file did not play. Its Code also names the JSON "reason" field.
  TReason Reason;
};

// Must be called right after IsPlayable, since it reads the probe's values from its latest probe.
TVerdict VerdictOf(bool Playable, const TPlayerProbe& Probe) {
  return {Playable, Probe.LastDurationSec(), Probe.LastBackend(), Probe.LastReason()};
}

// Why a file does not play, for a person.
QString ProbeProblem(const TVerdict& Verdict, const TLangText& Lang) {
  // Empty for a playable file, so JSON "error" is then an empty string.
  return Verdict.Playable ? QString() : ReasonSentence(Verdict.Reason, Lang);
}

QJsonObject ProbeToJson(const TVerdict& Verdict, const TLangText& Lang) {
  return QJsonObject{{"playable", Verdict.Playable},
                     {"duration", Verdict.DurationSec},
                     {"backend", Verdict.Backend},
                     {"reason", ReasonName(Verdict.Reason.Code)},
                     {"error", ProbeProblem(Verdict, Lang)}};
}

QString ProbeLine(const TVerdict& Verdict, const TLangText& Lang) {
  // For example, a duration of 183.456 prints as "Plays: 183.46 s (" with the backend name and
  // ")".
  if (Verdict.Playable)
    return Lang(QStringLiteral("Воспроизводится: %1 с (%2)\n"), QStringLiteral("Plays: %1 s (%2)\n"))
        .arg(Verdict.DurationSec, 0, 'f', 2)
        .arg(Verdict.Backend);
  // Without a sound output the player never tried the file: that says nothing about the file.
  const QString verdict = Verdict.Reason.Code == TReasonCode::NoSoundOutput
                              ? Lang(QStringLiteral("Не проверен: "), QStringLiteral("Not tried: "))
                              : Lang(QStringLiteral("Не воспроизводится: "), QStringLiteral("Does not play: "));
  return verdict + ProbeProblem(Verdict, Lang) + QLatin1Char('\n');
}

// The stream reader's hint: the file's name on the first line, shown as one line whatever it holds.
QString HintLines(const TInfoData& Info) {
  // The hint's first FFileName.size() characters are taken as the name and replaced by DisplayLine
  // of it. The rest of the hint goes through DisplayFileName.
  return DisplayLine(Info.FFileName) + DisplayFileName(Info.GetHint().mid(Info.FFileName.size()));
}

}  // namespace

// The "mp3" and "ogg" keys are always present, so a reader of the JSON finds null rather than a
// missing key for other kinds.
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
  // Indexed by TTagDataType, with the same fallback to "unknown" for out-of-range values as
  // TypeName.
  static constexpr std::array<const char*, 4> kTagTypes{"unknown", "id3", "ogg", "wma"};  // by TTagDataType
  const TTagID31& v1 = Tags.ID31;
  const TTagID32& v2 = Tags.ID32;
  const TTagOGG& ogg = Tags.OGG;
  const TTagWMA& wma = Tags.WMA;
  // Each lambda captures the tag by reference and builds its object only when orNull calls it.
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
    // Object is one of the lambdas above and is called only on the true branch.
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

// Lists the tag kinds the file holds in a fixed order: ID3v2, ID3v1, Vorbis comment, WMA. When
// GetArtistTitle gives text, it follows after ": ". A file with both ID3 versions thus starts
// "Tags: ID3v2, ID3v1".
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
  // The walk's frame counts, as read from the file.
  TMPEGFrameWalk Walk;
  // What DescribeFrameWalk found wrong; empty when the walk found no fault.
  QList<TStreamFinding> Findings;
};

// Files the MPEG decoder played are walked as well, as the deep check walks them.
static std::optional<TWalkReport> WalkFrames(const TInfoData& Info, bool PlayedAsMPEG, const QString& File,
                                             const TLangText& Lang) {
  // Only files the stream reader saw as MP3, or that the player read as MPEG, are walked. Every
  // other file gets no frames section.
  if (Info.InfoType != infoMP3 && !PlayedAsMPEG) return std::nullopt;
  TWalkReport report;
  // A file the walk cannot read gives nullopt, the same as an unwalked file, so it prints no
  // frames section and shows as null in JSON.
  if (!report.Walk.ReadFromFile(File)) return std::nullopt;
  report.Findings = DescribeFrameWalk(report.Walk, Lang);
  return report;
}

// Null in JSON when no walk was made or it failed.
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
  // For example, "Frames: 9000 of 9800 stated". The "of" part is left out when StatedFrames is 0.
  QString text = Lang(QStringLiteral("Кадров: %1"), QStringLiteral("Frames: %1")).arg(walk.Frames());
  if (walk.StatedFrames() > 0)
    text += Lang(QStringLiteral(" из заявленных %1"), QStringLiteral(" of %1 stated")).arg(walk.StatedFrames());
  // "no fault found" ends the line only when there are no findings. Otherwise each finding follows
  // on its own indented line.
  text += Report.Findings.isEmpty() ? Lang(QStringLiteral(", ошибок не найдено\n"), QStringLiteral(", no fault found\n"))
                                    : QStringLiteral("\n");
  for (const TStreamFinding& finding : Report.Findings)
    text += QStringLiteral("  ") + ReasonSentence(TReason{ReasonCodeOf(finding.Code), finding.Text}, Lang) + QLatin1Char('\n');
  return text;
}

int RunInfoCommand(const QStringList& Arguments) {
  const TLangText lang = TLangText::ForUser();
  bool json = false;
  bool deviceRequired = true;
  bool probing = true;
  QStringList files;
  bool optionsEnded = false;
  for (const QString& argument : Arguments) {
    // After "--", or for any argument not starting with '-', the argument is a file. A lone "-" is
    // also taken as a file name.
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
    } else if (argument == QLatin1String("--help") || argument == QLatin1String("-h")) {
      Write(stdout, UsageText(lang));
      return kExitClean;
    } else {
      // The first unknown option stops everything with the usage text, before any file is touched.
      return Usage(lang(QStringLiteral("неизвестный параметр "), QStringLiteral("unknown option ")) + DisplayLine(argument), lang);
    }
  }
  if (files.isEmpty()) return Usage(lang(QStringLiteral("не указан файл"), QStringLiteral("no file given")), lang);

  std::optional<TPlayerProbe> probe;
  // The probe exists only when probing is on. Every later use of probe checks for it first.
  if (probing) {
    // The sound devices are tried only when they are asked for (see RunCheckOrConvert).
    if (deviceRequired) InitPlayerLibrary();
    // Set before the probe is built, so the probe starts with the device requirement already
    // chosen.
    SetSoundDeviceRequired(deviceRequired);
    probe.emplace();
  }

  int status = 0;
  // Both records are reused across files. The non-regular branch clears them itself; the other
  // branch reloads them from the file.
  TInfoData info;
  TTagData tags;
  bool first = true;
  for (const QString& file : files) {
    QString problem;  // why the stream reader gave no details
    bool read = true;  // by the stream reader or the player
    std::optional<TVerdict> verdict;
    std::optional<TWalkReport> walk;
    // Non-regular names are never handed to any reader or to the player.
    if (IsThereButNoRegularFile(file)) {
      info.Clear();
      info.FFileName = file;
      tags.Clear();
      problem = lang(QStringLiteral("это не обычный файл"), QStringLiteral("not a regular file"));
      read = false;
      // A NotAFile verdict is made up here, so the probe line and JSON still explain the file
      // without the player opening it.
      if (probe) verdict = TVerdict{false, 0, {}, {TReasonCode::NotAFile}};
    } else {
      info.LoadFromFile(file, true);
      tags.LoadFromFile(file, true);
      if (probe) verdict = VerdictOf(probe->IsPlayable(file), *probe);
      const bool playable = verdict && verdict->Playable;
      // When the stream reader knows nothing of the file, the file counts as read only if the
      // player played it.
      if (info.InfoType == infoUnknown) {
        problem = ReadProblem(file, lang);
        read = playable;
      }
      // probe is dereferenced only when playable is true. That needs a verdict, and a verdict
      // exists only with a probe, so the && keeps an empty optional from being used.
      walk = WalkFrames(info, playable && probe->LastReadAsMPEG(), file, lang);
    }
    // The problem goes to stderr, so stdout keeps exactly one JSON object per line, or one text
    // block per file.
    if (!problem.isEmpty())
      Write(stderr, (QStringLiteral("tagwright-cli info: ") + DisplayLine(file) + QStringLiteral(": ") +
                     DisplayFileName(problem) + QLatin1Char('\n'))
                        .toUtf8());
    // Once set to 1, status is never reset, so one unreadable file marks the whole run.
    if (!read) status = 1;
    if (json) {
      const QJsonObject line{{"file", file},
                             {"info", InfoToJson(info)},
                             {"tags", TagsToJson(tags)},
                             {"frames", WalkToJson(walk)},
                             {"probe", verdict ? QJsonValue(ProbeToJson(*verdict, lang)) : QJsonValue(QJsonValue::Null)}};
      // Compact output has no inner newlines, so the appended '\n' gives exactly one line per
      // file.
      Write(stdout, QJsonDocument(line).toJson(QJsonDocument::Compact) + '\n');
    } else {
      // A blank line goes between blocks but not before the first one.
      QString text = (first ? QString() : QStringLiteral("\n")) + HintLines(info) + QLatin1Char('\n');
      QString details;
      // The tags line appears only when a tag snapshot was loaded.
      if (tags.isLoaded) details += TagsLine(tags, lang);
      if (walk) details += WalkLines(*walk, lang);
      if (verdict) details += ProbeLine(*verdict, lang);
      // Only the details pass through DisplayFileName; the header was already made displayable in
      // HintLines.
      Write(stdout, (text + DisplayFileName(details)).toUtf8());
    }
    first = false;
  }
  // Flushed before returning, so all output is out before the exit status is used.
  std::fflush(stdout);
  return status;
}

}  // namespace tagwright
