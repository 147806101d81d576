#include <gtest/gtest.h>

#include "common/TestSupport.h"
#include "formats/ID3Genres.h"

namespace tagwright {
namespace {

TEST(ID3Genres, NamesByIndex) {
  const struct {
    int Index;
    const char* Name;
  } cases[] = {
      {0, "Blues"},  {17, "Rock"},        {79, "Hard Rock"},   {92, "Progessive Rock"}, {125, "Dance Hall"},
      // The extended genres that taggers write beyond the first 126.
      {126, "Goa"},  {131, "Indie"},      {137, "Heavy Metal"}, {191, "Psybient"},
      {-1, ""},      {192, ""},           {255, ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ID3GenreName(c.Index), c.Name) << c.Index;
}

TEST(ID3Genres, IndexOfANameIgnoresCase) {
  const struct {
    const char* Name;
    int Index;
  } cases[] = {
      {"Blues", 0}, {"rock", 17}, {"R&B", 14}, {"dance hall", 125}, {"A CAPELLA", 123}, {"heavy metal", 137},
      {"Progressive Rock", -1}, {"Rock ", -1}, {"", -1},
  };
  for (const auto& c : cases) EXPECT_EQ(ID3GenreIndex(QString::fromUtf8(c.Name)), c.Index) << c.Name;
}

TEST(ID3Genres, EveryNameFindsItsOwnIndex) {
  // Fails when a name is listed twice, as the lookup would then never reach the second one.
  for (int i = 0; i < kID3GenreCount; ++i) EXPECT_EQ(ID3GenreIndex(ID3GenreName(i)), i) << i;
}

}  // namespace
}  // namespace tagwright
