#pragma once

#include <QString>
#include <QStringView>

#include <array>
#include <string_view>

namespace tagwright {

inline constexpr int kID3GenreCount = 192;

// The genres an ID3v1 tag's genre byte (and an ID3v2 "(n)" genre reference) can name, by index.
// The spelling is the one tags were written with for years, "Progessive Rock" included: a
// corrected name would no longer match the tags that carry it. Indexes 126 to 191 are the
// extended genres that taggers have long written (131 Indie, 137 Heavy Metal, ...): without
// them such a byte would read as no genre, and a rewrite would store none in its place.
inline constexpr std::array<std::string_view, kID3GenreCount> ID3Genres{
    "Blues",            "Classic Rock",      "Country",          "Dance",             // 0
    "Disco",            "Funk",              "Grunge",           "Hip-Hop",           // 4
    "Jazz",             "Metal",             "New Age",          "Oldies",            // 8
    "Other",            "Pop",               "R&B",              "Rap",               // 12
    "Reggae",           "Rock",              "Techno",           "Industrial",        // 16
    "Alternative",      "Ska",               "Death Metal",      "Pranks",            // 20
    "Soundtrack",       "Euro-Techno",       "Ambient",          "Trip-Hop",          // 24
    "Vocal",            "Jazz+Funk",         "Fusion",           "Trance",            // 28
    "Classical",        "Instrumental",      "Acid",             "House",             // 32
    "Game",             "Sound Clip",        "Gospel",           "Noise",             // 36
    "AlternRock",       "Bass",              "Soul",             "Punk",              // 40
    "Space",            "Meditative",        "Instrumental Pop", "Instrumental Rock", // 44
    "Ethnic",           "Gothic",            "Darkwave",         "Techno-Industrial", // 48
    "Electronic",       "Pop-Folk",          "Eurodance",        "Dream",             // 52
    "Southern Rock",    "Comedy",            "Cult",             "Gangsta",           // 56
    "Top 40",           "Christian Rap",     "Pop/Funk",         "Jungle",            // 60
    "Native American",  "Cabaret",           "New Wave",         "Psychadelic",       // 64
    "Rave",             "Showtunes",         "Trailer",          "Lo-Fi",             // 68
    "Tribal",           "Acid Punk",         "Acid Jazz",        "Polka",             // 72
    "Retro",            "Musical",           "Rock & Roll",      "Hard Rock",         // 76
    "Folk",             "Folk-Rock",         "National Folk",    "Swing",             // 80
    "Fast Fusion",      "Bebob",             "Latin",            "Revival",           // 84
    "Celtic",           "Bluegrass",         "Avantgarde",       "Gothic Rock",       // 88
    "Progessive Rock",  "Psychedelic Rock",  "Symphonic Rock",   "Slow Rock",         // 92
    "Big Band",         "Chorus",            "Easy Listening",   "Acoustic",          // 96
    "Humour",           "Speech",            "Chanson",          "Opera",             // 100
    "Chamber Music",    "Sonata",            "Symphony",         "Booty Bass",        // 104
    "Primus",           "Porn Groove",       "Satire",           "Slow Jam",          // 108
    "Club",             "Tango",             "Samba",            "Folklore",          // 112
    "Ballad",           "Power Ballad",      "Rhythmic Soul",    "Freestyle",         // 116
    "Duet",             "Punk Rock",         "Drum Solo",        "A capella",         // 120
    "Euro-House",       "Dance Hall",        "Goa",              "Drum & Bass",       // 124
    "Club-House",       "Hardcore",          "Terror",           "Indie",             // 128
    "BritPop",          "Afro-Punk",         "Polsk Punk",       "Beat",              // 132
    "Christian Gangsta Rap",                 "Heavy Metal",      "Black Metal",       // 136
    "Crossover",        "Contemporary Christian",                "Christian Rock",    // 139
    "Merengue",         "Salsa",             "Thrash Metal",     "Anime",             // 142
    "JPop",             "Synthpop",          "Abstract",         "Art Rock",          // 146
    "Baroque",          "Bhangra",           "Big Beat",         "Breakbeat",         // 150
    "Chillout",         "Downtempo",         "Dub",              "EBM",               // 154
    "Eclectic",         "Electro",           "Electroclash",     "Emo",               // 158
    "Experimental",     "Garage",            "Global",           "IDM",               // 162
    "Illbient",         "Industro-Goth",     "Jam Band",         "Krautrock",         // 166
    "Leftfield",        "Lounge",            "Math Rock",        "New Romantic",      // 170
    "Nu-Breakz",        "Post-Punk",         "Post-Rock",        "Psytrance",         // 174
    "Shoegaze",         "Space Rock",        "Trop Rock",        "World Music",       // 178
    "Neoclassical",     "Audiobook",         "Audio Theatre",    "Neue Deutsche Welle", // 182
    "Podcast",          "Indie Rock",        "G-Funk",           "Dubstep",           // 186
    "Garage Rock",      "Psybient",                                                   // 190
};

// The genre at Index; empty for an index outside the list (an ID3v1 tag stores 255 for none).
QString ID3GenreName(int Index);
// The index of a genre name, compared without regard to case; -1 when the list has no such name.
int ID3GenreIndex(QStringView Name);

}  // namespace tagwright
