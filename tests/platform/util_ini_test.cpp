/*
 * Exercises the UTF-16 converters and IniFile. IniFile parses INI bytes into sections and keys,
 * looks them up without regard to case, and writes changes back while keeping the rest of the file
 * byte for byte. Parse picks the encoding from a leading byte-order mark, and Serialize writes in
 * that same encoding. Write refuses any section, key or value that would not read back as written.
 * IniWrite and IniFile::Load apply these rules to files on disk inside TempDirTest's dir_.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/utf16.h"
#include "platform/util_temp_dir.h"

namespace fs = std::filesystem;

namespace kw {
namespace {

// Copies the string's bytes unchanged, with no conversion and no terminator.
std::vector<uint8_t> Bytes(std::string_view s) {
  return {s.begin(), s.end()};
}

// Reads in binary mode so that no line-end translation changes the bytes being compared.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()),
             static_cast<std::streamsize>(bytes.size()));
}

// Prefixes the little-endian byte-order mark FF FE, which Parse uses to choose kUtf16Le.
std::vector<uint8_t> Utf16File(std::string_view text) {
  std::vector<uint8_t> out{0xFF, 0xFE};
  const std::vector<uint8_t> body = Utf8ToUtf16Le(text);
  out.insert(out.end(), body.begin(), body.end());
  return out;
}

using IniFiles = TempDirTest;

TEST(Utf16, BothWaysAndMalformedInput) {
  const std::string text = "Aé简体\xF0\x9F\x8E\xA5";  // 1, 2, 3 and 4 UTF-8 bytes
  const std::vector<uint8_t> u16 = Utf8ToUtf16Le(text);
  EXPECT_EQ(u16, (std::vector<uint8_t>{0x41, 0, 0xE9, 0, 0x80, 0x7B, 0x53, 0x4F, 0x3C, 0xD8, 0xA5,
                                       0xDF}));
  // Converting back must give the original text exactly, including the surrogate pair for the
  // four-byte character.
  EXPECT_EQ(Utf16LeToUtf8(u16), text);
  // A lone surrogate and an odd last byte each become U+FFFD.
  EXPECT_EQ(Utf16LeToUtf8(std::vector<uint8_t>{0x00, 0xD8, 0x41, 0x00, 0x42}),
            "\xEF\xBF\xBD"
            "A\xEF\xBF\xBD");
  // Invalid UTF-8 input, a stray byte and an overlong two-byte form, each becomes one U+FFFD,
  // while the valid A between them passes through.
  EXPECT_EQ(Utf8ToUtf16Le("\xFF"
                          "A\xC0\xAF"),
            (std::vector<uint8_t>{0xFD, 0xFF, 0x41, 0, 0xFD, 0xFF, 0xFD, 0xFF}));  // overlong
}

TEST(IniFile, LookupIgnoresCaseBlanksAndComments) {
  // Sections and keys match without regard to case and with surrounding blanks trimmed, only lines
  // starting with ';' are comments, and among duplicate keys or sections the first one wins.
  const IniFile ini =
      IniFile::Parse(Bytes("; comment=no\r\n"
                           "[General]\r\n"
                           "  Language =  English  \r\n"
                           "rem Language=x\r\n"
                           "; Skip=1\r\n"
                           "[ Message ]\r\n"
                           "Online=\"%s\" Online\r\n"
                           "Empty=\r\n"
                           "Dup=first\r\n"
                           "Dup=second\r\n"
                           "[message]\r\n"
                           "Later=1\r\n"));
  EXPECT_EQ(ini.Get("general", "LANGUAGE"), "English");
  // A leading "rem" is not a comment marker, so the key is literally "rem Language".
  EXPECT_EQ(ini.Get("General", "rem Language"), "x");
  EXPECT_EQ(ini.Get("General", "Skip"), std::nullopt);
  // The quotes are kept as part of the value.
  EXPECT_EQ(ini.Get("Message", "Online"), "\"%s\" Online");
  EXPECT_EQ(ini.Get("Message", "Empty"), "");
  // Get takes the first Dup, yet Keys lists both Dup entries, and Sections lists both spellings of
  // Message in file order.
  EXPECT_EQ(ini.Get("Message", "Dup"), "first");
  EXPECT_EQ(ini.Get("Message", "Later"), std::nullopt);  // the first [Message] counts
  EXPECT_EQ(ini.Get("Missing", "x"), std::nullopt);
  // Read returns the given default when the key is absent from the section.
  EXPECT_EQ(ini.Read("Message", "Nothing", "fallback"), "fallback");
  EXPECT_EQ(ini.Sections(), (std::vector<std::string>{"General", "Message", "message"}));
  EXPECT_EQ(ini.Keys("MESSAGE"), (std::vector<std::string>{"Online", "Empty", "Dup", "Dup"}));
  EXPECT_TRUE(ini.HasSection("general"));
  EXPECT_FALSE(ini.HasSection("Gen"));
}

TEST(IniFile, ReadsEveryEncoding) {
  // The same text in three forms: UTF-16 with its mark, UTF-8 with the EF BB BF mark, and plain
  // bytes. Each must parse to the same value and serialize back to the identical bytes.
  const std::string text = "[General]\nLanguage=简体中文\n";
  std::vector<uint8_t> utf8Bom{0xEF, 0xBB, 0xBF};
  utf8Bom.insert(utf8Bom.end(), text.begin(), text.end());
  const struct {
    std::vector<uint8_t> bytes;
    IniFile::Encoding encoding;
  } cases[] = {{Utf16File(text), IniFile::Encoding::kUtf16Le},
               {utf8Bom, IniFile::Encoding::kUtf8Bom},
               {Bytes(text), IniFile::Encoding::kBytes}};
  for (const auto& c : cases) {
    const IniFile ini = IniFile::Parse(c.bytes);
    EXPECT_EQ(ini.encoding(), c.encoding);
    EXPECT_EQ(ini.Get("General", "Language"), "简体中文");
    EXPECT_EQ(ini.Serialize(), c.bytes);  // written back as it was read
  }
  // 8-bit text that is not UTF-8 is carried byte for byte.
  const std::vector<uint8_t> gbk = Bytes("[A]\r\nName=\xC4\xE3\xBA\xC3\r\n");
  // A kBytes file is not decoded, so Get returns the raw bytes and Serialize reproduces them.
  EXPECT_EQ(IniFile::Parse(gbk).Get("A", "Name"), "\xC4\xE3\xBA\xC3");
  EXPECT_EQ(IniFile::Parse(gbk).Serialize(), gbk);
}

TEST(IniFile, WriteKeepsEverythingElse) {
  IniFile ini =
      IniFile::Parse(Bytes("; head\n"
                           "[One]\n"
                           "a=1\n"
                           "B = 2\n"
                           "\n"
                           "[Two]\n"
                           "c=3\n"));
  // An existing key, matched in any case, is rewritten in place with the writer's spelling and an
  // unspaced "=". A new key goes after the section's last key and before the blank line. A new
  // section is added at the end of the file.
  EXPECT_TRUE(ini.Write("one", "b", "20"));
  EXPECT_TRUE(ini.Write("One", "new", "x"));
  EXPECT_TRUE(ini.Write("Three", "d", "4"));
  EXPECT_EQ(ini.Serialize(), Bytes("; head\n"
                                   "[One]\n"
                                   "a=1\n"
                                   "b=20\n"
                                   "new=x\n"
                                   "\n"
                                   "[Two]\n"
                                   "c=3\n"
                                   "[Three]\n"
                                   "d=4\n"));
}

TEST(IniFile, RefusesTextsThatWouldBreakTheFile) {
  // A default-built IniFile starts empty, so each refused Write below must leave it that way.
  IniFile ini;
  // Refused: an empty key, a key holding '=', a section holding ']', and any line break in the
  // section, key or value.
  EXPECT_FALSE(ini.Write("S", "", "v"));
  EXPECT_FALSE(ini.Write("S", "a=b", "v"));
  EXPECT_FALSE(ini.Write("S]", "k", "v"));
  EXPECT_FALSE(ini.Write("S", "k", "v\r\n[Evil]"));
  EXPECT_FALSE(ini.Write("S\n", "k", "v"));
  // Keys read as a comment or a section header could never be read back.
  EXPECT_FALSE(ini.Write("S", ";k", "v"));
  EXPECT_FALSE(ini.Write("S", " ;k", "v"));
  EXPECT_FALSE(ini.Write("S", "[x", "v"));
  EXPECT_FALSE(ini.Write("S", "[x]", "v"));
  EXPECT_FALSE(ini.Write("S", "k\r", "v"));
  // None of the refused writes created a section or any bytes.
  EXPECT_TRUE(ini.Serialize().empty());
  EXPECT_FALSE(ini.HasSection("x"));
  EXPECT_TRUE(ini.Write("S", "k", "a=b"));  // "=" inside a value is fine
  EXPECT_EQ(ini.Get("S", "k"), "a=b");
}

// A UTF-16 file cannot hold bytes that are not UTF-8: such texts are refused rather than
// saved as U+FFFD. 8-bit files carry any bytes.
TEST(IniFile, Utf16FilesRefuseTextsThatAreNotUtf8) {
  // Built empty with the UTF-16 encoding, it serializes to just the byte-order mark.
  IniFile utf16(IniFile::Encoding::kUtf16Le);
  // Invalid UTF-8 in the section, the key or the value is refused in a UTF-16 file.
  EXPECT_FALSE(utf16.Write("S", "\xFF", "v"));
  EXPECT_FALSE(utf16.Write("S", "k", "\xC4\xE3"));
  EXPECT_FALSE(utf16.Write("S\xE9", "k", "v"));
  EXPECT_EQ(utf16.Serialize(), (std::vector<uint8_t>{0xFF, 0xFE}));
  ASSERT_TRUE(utf16.Write("S", "k", "简体"));
  EXPECT_EQ(IniFile::Parse(utf16.Serialize()).Get("S", "k"), "简体");

  // A default IniFile is 8-bit, so bytes of the same kind are accepted and come back unchanged.
  IniFile bytes;
  ASSERT_TRUE(bytes.Write("S", "\xC4\xE3", "\xBA\xC3"));
  EXPECT_EQ(IniFile::Parse(bytes.Serialize()).Get("S", "\xC4\xE3"), "\xBA\xC3");
}

// Each line keeps its own line end, a CR that is not part of a CR LF stays in the text,
// and lines added later take the file's first line end (CR LF in a file without one).
TEST(IniFile, LineEndsAndStrayCarriageReturnsSurviveARoundTrip) {
  // For each file: the bytes a plain round trip must give back, the value of k, and the bytes
  // after adding n=2.
  const struct {
    std::string_view file;
    std::string_view value;  // of k in [A]
    std::string_view afterWrite;
  } cases[] = {
      {"[A]\nk=1\n", "1", "[A]\nk=1\nn=2\n"},
      {"[A]\r\nk=1\r\n", "1", "[A]\r\nk=1\r\nn=2\r\n"},
      {"[A]\nk=v\r\r\n", "v\r", "[A]\nk=v\r\r\nn=2\n"},
      {"[A]\nk=v\r", "v\r", "[A]\nk=v\r\r\nn=2\n"},
      {"[A]\r\nk=1", "1", "[A]\r\nk=1\r\nn=2\r\n"},
      {"[A]\r\nk=1\nj=2\r\n", "1", "[A]\r\nk=1\nj=2\r\nn=2\r\n"},
  };
  for (const auto& c : cases) {
    IniFile ini = IniFile::Parse(Bytes(c.file));
    EXPECT_EQ(ini.Serialize(), Bytes(c.file)) << c.file;
    EXPECT_EQ(ini.Get("A", "k"), c.value) << c.file;
    ASSERT_TRUE(ini.Write("A", "n", "2"));
    EXPECT_EQ(ini.Serialize(), Bytes(c.afterWrite)) << c.file;
    // Reparsing after the write must still give the same value, which shows the added line end did
    // not swallow a stray CR.
    EXPECT_EQ(IniFile::Parse(ini.Serialize()).Get("A", "k"), c.value) << c.file;
  }
}

TEST_F(IniFiles, WriteCreatesAUtf16FileAndReadsBack) {
  const std::string path = dir_ + "state.ini";
  // IniWrite creates the missing file as UTF-16 with CR LF ends. The third write matches the first
  // key without regard to case and replaces its line, key spelling included.
  ASSERT_TRUE(IniWrite(path, "20240101_120000", "Rec_NmlTimeLen", "600"));
  ASSERT_TRUE(IniWrite(path, "20240101_120000", "Path_Nml", "/home/u/录像/"));
  ASSERT_TRUE(IniWrite(path, "20240101_120000", "rec_nmltimelen", "300"));
  EXPECT_EQ(ReadBytes(path),
            Utf16File("[20240101_120000]\r\nrec_nmltimelen=300\r\nPath_Nml=/home/u/录像/\r\n"));
  // Load gives an empty optional when the file cannot be read, as the failure test below shows.
  const std::optional<IniFile> ini = IniFile::Load(path);
  ASSERT_TRUE(ini);
  EXPECT_EQ(ini->Get("20240101_120000", "Rec_NmlTimeLen"), "300");
  EXPECT_EQ(ini->Get("20240101_120000", "Path_Nml"), "/home/u/录像/");
}

TEST_F(IniFiles, WriteKeepsTheEncodingAndOtherKeysOfAnExistingFile) {
  const std::string path = dir_ + "ptz.ini";
  // An existing 8-bit file stays 8-bit and keeps its CR LF ends. The new key goes at the end of
  // its own section, not at the end of the file.
  WriteBytes(path, Bytes("[CmdCode]\r\nUp_Start=FF 01\r\n[Other]\r\nx=y\r\n"));
  ASSERT_TRUE(IniWrite(path, "CmdCode", "Down_Start", "FF 02"));
  EXPECT_EQ(ReadBytes(path),
            Bytes("[CmdCode]\r\nUp_Start=FF 01\r\nDown_Start=FF 02\r\n[Other]\r\nx=y\r\n"));
  EXPECT_EQ(fs::directory_iterator(dir_)->path().filename(), "ptz.ini");  // no leftovers
}

TEST_F(IniFiles, FailuresAreReported) {
  // Missing parent folders are not created, and a folder path cannot be written.
  EXPECT_FALSE(IniWrite(dir_ + "no/such/folder/a.ini", "S", "k", "v"));
  EXPECT_FALSE(IniWrite(dir_, "S", "k", "v"));  // a folder
  EXPECT_FALSE(IniFile::Load(dir_ + "missing.ini"));
  // A refused key fails before any file is made, so a.ini must not exist afterwards.
  EXPECT_FALSE(IniWrite(dir_ + "a.ini", "S", "", "v"));
  EXPECT_FALSE(fs::exists(dir_ + "a.ini"));
}

}  // namespace
}  // namespace kw
