/*
 * Maps between ID3 genre indexes and the names in ID3Genres, reading each name's bytes as Latin-1
 * text.
 */
#include "formats/ID3Genres.h"

#include <QLatin1String>

namespace tagwright {

namespace {

QLatin1String Latin1(std::string_view Text) { return QLatin1String(Text.data(), qsizetype(Text.size())); }

}  // namespace

QString ID3GenreName(int Index) {
  if (Index < 0 || Index >= kID3GenreCount) return {};
  return Latin1(ID3Genres[std::size_t(Index)]);
}

int ID3GenreIndex(QStringView Name) {
  // A linear scan that ignores case: "rock" gives 17.
  for (int i = 0; i < kID3GenreCount; ++i)
    if (Name.compare(Latin1(ID3Genres[std::size_t(i)]), Qt::CaseInsensitive) == 0) return i;
  return -1;
}

}  // namespace tagwright
