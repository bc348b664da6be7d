/*
 * Tests IniFile against real files in a fresh temporary folder per test. Each test writes bytes
 * with qvtest::WriteFile, builds an IniFile over the path, then checks what it reads, or writes
 * and checks the saved bytes with qvtest::ReadFile or a second IniFile. Reads are checked for
 * case-blind lookup, trimming, quote removal and whole-text numbers that fall back to the default.
 * Writes are checked for exact CRLF output, kept foreign lines, refused names and values, kept
 * permissions, links and leftover temporaries. Node settings come from qvset::NodeSettings and
 * refuse both writing through a link and reading a pipe or device.
 */
#include "foundation/settings/ini_file.h"

#include "foundation/settings/shared_names.h"

#include "platform/os/folders.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <sys/stat.h>
#include <vector>

namespace fs = std::filesystem;
using qvset::IniFile;

namespace
{

TEST(IniFile, ReadsWindowsIniText)
{
    const std::string dir = qvtest::MakeTempDir("ini");
    const std::string path = qvos::JoinPath(dir, SharedNames::kLocalSettingsFile);
    // One file covers each parsing rule: a comment line holding '=', padding around key and value,
    // a quoted value, hex, trailing junk and an empty value, all with CRLF line ends.
    qvtest::WriteFile(path, "; comment=ignored\r\n"
                            "[GRID]\r\n"
                            "Lines=0\r\n"
                            "  LColor = 8421504  \r\n"
                            "VSpect=\"0,255;1000,65280\"\r\n"
                            "Hex=0x1F\r\n"
                            "Bad=12abc\r\n"
                            "Scale=2.5\r\n"
                            "Empty=\r\n"
                            "[ nazli ]\r\n"
                            "FENNOWaves=0,10\r\n");
    const IniFile ini(path);
    // A lower-case section and an upper-case key still match "[GRID]" and "Lines".
    EXPECT_EQ(ini.ReadInteger("grid", "LINES", 1), 0) << "sections and keys without regard to case";
    // The padded line "  LColor = 8421504  " is found and parsed, so both key and value are
    // trimmed.
    EXPECT_EQ(ini.ReadInteger("GRID", "LColor", 0), 8421504);
    EXPECT_EQ(ini.ReadString("GRID", "VSpect", ""), "0,255;1000,65280");
    // 0x1F is 1*16 + 15 = 31.
    EXPECT_EQ(ini.ReadInteger("GRID", "Hex", 0), 31);
    // "12abc" yields the default 7 rather than 12, because the whole text must be a number.
    EXPECT_EQ(ini.ReadInteger("GRID", "Bad", 7), 7);
    // An empty value exists as text (the next line returns "" and not "d") but is no number, so
    // the default comes back.
    EXPECT_EQ(ini.ReadInteger("GRID", "Empty", 7), 7);
    EXPECT_EQ(ini.ReadString("GRID", "Empty", "d"), "");
    EXPECT_DOUBLE_EQ(ini.ReadFloat("GRID", "Scale", 0), 2.5);
    // "0" reads as the float 0 and not the default 9, so integer text is also a valid float.
    EXPECT_DOUBLE_EQ(ini.ReadFloat("GRID", "Lines", 9), 0);
    // The header "[ nazli ]" is trimmed before matching, so an upper-case lookup finds it.
    EXPECT_EQ(ini.ReadString("NAZLI", "FENNOWaves", ""), "0,10");
    EXPECT_EQ(ini.ReadString("NAZLI", "missing", "dflt"), "dflt");
    EXPECT_EQ(ini.ReadString("NOSECTION", "x", "dflt"), "dflt");
    EXPECT_FALSE(ini.ValueExists("GRID", "comment"));
    // 8421504 is non-zero integer text, so ReadBool gives true.
    EXPECT_TRUE(ini.ReadBool("GRID", "LColor", false));
    // Names come back trimmed but in their file spelling, and the lines before the first header
    // form no named section.
    EXPECT_EQ(ini.ReadSections(), (std::vector<std::string>{"GRID", "nazli"}));
    EXPECT_EQ(ini.ReadSection("nazli"), (std::vector<std::string>{"FENNOWaves"}));

    // A missing file acts as an empty one, so every read returns its default.
    const IniFile none(dir + "/nosuch.set");
    EXPECT_EQ(none.ReadInteger("HELP", "HTML", 1), 1);
}

TEST(IniFile, NumbersAreWholeTextsOrTheDefault)
{
    struct Case {
        const char* text;
        int integer;   // ReadInteger with the default 7
        double number; // ReadFloat with the default 0.5
    };
    // The rows show that hex is accepted only by ReadInteger (ReadFloat gives 0.5). 32-bit hex
    // wraps ("0xFFFFFFFF" is -1) and a wider value gives the default. A decimal beyond int range
    // gives the integer default yet reads as a float. A comma, "inf" and "nan" are refused, and
    // quotes are removed before parsing.
    const Case cases[] = {
        {"12", 12, 12},
        {" +12 ", 12, 12},
        {"-12", -12, -12},
        {"0x1F", 31, 0.5},
        {"0X1f", 31, 0.5},
        {"$1F", 31, 0.5},
        {"-0x10", -16, 0.5},
        {"0xFFFFFFFF", -1, 0.5},
        {"0x100000000", 7, 0.5},
        {"0x-5", 7, 0.5},
        {"0x", 7, 0.5},
        {"$", 7, 0.5},
        {"2147483647", 2147483647, 2147483647.0},
        {"-2147483648", -2147483647 - 1, -2147483648.0},
        {"2147483648", 7, 2147483648.0},
        {"2.5", 7, 2.5},
        {"+2.5", 7, 2.5},
        {"1e3", 7, 1000},
        {"2,5", 7, 0.5},
        {"12abc", 7, 0.5},
        {"inf", 7, 0.5},
        {"nan", 7, 0.5},
        {"", 7, 0.5},
        {"\"3\"", 3, 3},
    };
    const std::string dir = qvtest::MakeTempDir("ini");
    std::string text = "[N]\r\n";
    // Every case goes into one section as K0, K1, …, so the key's index ties each line to its row.
    for (std::size_t i = 0; i < std::size(cases); ++i)
        text.append("K").append(std::to_string(i)).append("=").append(cases[i].text).append("\r\n");
    qvtest::WriteFile(dir + "/n.set", text);
    const IniFile ini(dir + "/n.set");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const std::string key = std::string("K").append(std::to_string(i));
        EXPECT_EQ(ini.ReadInteger("N", key, 7), cases[i].integer) << cases[i].text;
        // Exact equality is enough here: every expected double (2.5, 1000, 2147483648.0 and so on)
        // is exactly representable.
        EXPECT_EQ(ini.ReadFloat("N", key, 0.5), cases[i].number) << cases[i].text;
    }
}

TEST(IniFile, AnExistingFileKeepsItsPermissions)
{
    const std::string dir = qvtest::MakeTempDir("ini");
    const std::string path = dir + "/x.set";
    IniFile ini(path);
    ini.WriteInteger("S", "K", 1);
    // The umask can only be read by setting it, so it is set to 0 and put back at once.
    const mode_t mask = ::umask(0);
    ::umask(mask);
    // A new file gets 0644 less the umask: umask 022 leaves 0644, and umask 077 leaves 0600.
    EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0644 & ~mask))
        << "a new settings file";
    fs::permissions(path, static_cast<fs::perms>(0600));
    // The rewrite replaces the file through a rename, yet the next check still finds 0600, so the
    // new file takes the old file's mode rather than the default.
    ini.WriteInteger("S", "K", 2);
    EXPECT_EQ(fs::status(path).permissions(), static_cast<fs::perms>(0600));
    // The saved text is exactly the header and the key with CRLF ends, with no blank line added.
    EXPECT_EQ(qvtest::ReadFile(path), "[S]\r\nK=2\r\n");
}

// A settings file kept as a link (relative or absolute, or a chain of two) stays a link: the
// file at the end receives the new text and keeps its permission bits.
TEST(IniFile, ALinkStaysALinkAndItsTargetKeepsItsMode)
{
    const std::string dir = qvtest::MakeTempDir("ini");
    fs::create_directories(dir + "/real");
    struct Case {
        const char* name;
        std::vector<std::string> chain; // the links from the name on, each naming the next
        unsigned mode;
    };
    const Case cases[] = {
        {"rel.set", {"real/rel.set"}, 0600},
        {"abs.set", {dir + "/real/abs.set"}, 0640},
        {"two.set", {"hop.set", "real/two.set"}, 0600},
    };
    for (const Case& c : cases) {
        // The last link's text names the final file; a relative text is taken from dir, where
        // every link lives.
        const std::string target =
            c.chain.back().front() == '/' ? c.chain.back() : dir + "/" + c.chain.back();
        qvtest::WriteFile(target, "[S]\r\nK=1\r\n");
        fs::permissions(target, static_cast<fs::perms>(c.mode));
        std::string from = dir + "/" + c.name;
        // Each link is made at `from`, holding the next name. For "two.set" this gives dir/two.set
        // -> hop.set, then dir/hop.set -> real/two.set.
        for (const std::string& next : c.chain) {
            fs::create_symlink(next, from);
            from = next.front() == '/' ? next : dir + "/" + next;
        }
        IniFile ini(dir + "/" + c.name);
        ini.WriteInteger("S", "K", 2);
        std::string link = dir + "/" + c.name;
        // Each link must still hold its original text after the write, which proves the final file
        // was replaced and no link was.
        for (const std::string& next : c.chain) {
            ASSERT_TRUE(fs::is_symlink(link)) << c.name << ": " << link;
            EXPECT_EQ(fs::read_symlink(link).string(), next) << c.name;
            link = next.front() == '/' ? next : dir + "/" + next;
        }
        EXPECT_FALSE(fs::is_symlink(target)) << c.name;
        EXPECT_EQ(qvtest::ReadFile(target), "[S]\r\nK=2\r\n") << c.name;
        EXPECT_EQ(fs::status(target).permissions(), static_cast<fs::perms>(c.mode)) << c.name;
    }
}

// A node's settings, as every program takes them, refuse a link: they read through it, but the
// write raises, naming the link and saying what to do, and the file it names keeps its text. A
// plain file is written in its place.
TEST(IniFile, ANodesSettingsAreNotWrittenThroughALink)
{
    const std::string dir = qvtest::MakeTempDir("ini");
    qvtest::WriteFile(dir + "/target.set", "[S]\r\nK=1\r\n");
    fs::create_symlink("target.set", dir + "/local2.set");
    // NodeSettings names dir/local2.set and refuses links for writing, but it still reads through
    // one, as the next check shows.
    IniFile ini = qvset::NodeSettings(dir);
    EXPECT_EQ(ini.FileName(), dir + "/local2.set");
    EXPECT_EQ(ini.ReadInteger("S", "K", 0), 1);
    // ADD_FAILURE is reached only if the write returns instead of raising.
    try {
        ini.WriteInteger("S", "K", 2);
        ADD_FAILURE() << "written through the link";
    } catch (const qvset::IniError& e) {
        // The whole message is compared, including the default ending "start again".
        EXPECT_EQ(std::string(e.what()),
                  "The node's settings file " + dir +
                      "/local2.set is a link: the node's files must be plain files inside the "
                      "node folder. Put a copy of the settings in its place, then start again.");
    }
    // The refused write leaves both the target's bytes and the link itself untouched.
    EXPECT_EQ(qvtest::ReadFile(dir + "/target.set"), "[S]\r\nK=1\r\n");
    EXPECT_TRUE(fs::is_symlink(dir + "/local2.set"));

    // Once a plain copy replaces the link, the same kind of write goes through.
    fs::remove(dir + "/local2.set");
    fs::copy_file(dir + "/target.set", dir + "/local2.set");
    qvset::NodeSettings(dir).WriteInteger("S", "K", 2);
    EXPECT_EQ(qvtest::ReadFile(dir + "/local2.set"), "[S]\r\nK=2\r\n");
}

// A pipe in the settings' place, or a link to a device, is neither waited on nor read: the
// settings read as none (the defaults), and the refusal says what stands there and what to do,
// in the words of a node's settings for a node's and of any node file otherwise. A link to a
// plain file is still read. Each read runs in a child with a time limit, so a wait fails.
TEST(IniFile, APipeOrADeviceInTheSettingsPlaceIsNeitherWaitedOnNorRead)
{
    for (const qvtest::NotPlainFile& c : qvtest::kNotPlainFiles) {
        SCOPED_TRACE(c.what);
        const std::string dir = qvtest::MakeTempDir("ini");
        const std::string path = dir + "/local2.set";
        qvtest::PutNotPlainFile(path, c.link);
        // RunWithin runs the lambda in a child limited to 5 seconds. An empty string means
        // success, and any other text names the check that failed, so a read that blocks fails the
        // test.
        EXPECT_EQ(qvtest::RunWithin(
                      std::chrono::seconds(5),
                      [&]() -> std::string {
                          const IniFile node = qvset::NodeSettings(dir);
                          // Only the default 7 coming back shows that nothing was read.
                          if (node.ReadInteger("S", "K", 7) != 7)
                              return "the node's settings read a value";
                          if (node.ReadRefusal() != qvset::NodeSettingsNotPlainText(path, c.link))
                              return "node refusal: " + node.ReadRefusal();
                          // A plain IniFile over the same path words its refusal as any node file,
                          // not as a node's settings.
                          const IniFile other(path);
                          if (other.ReadRefusal() != qvos::NodeFileNotPlainText(path, c.link))
                              return "refusal: " + other.ReadRefusal();
                          return {};
                      }),
                  "");
    }
    // For contrast, a link to a plain file is read, and its ReadRefusal stays empty.
    const std::string dir = qvtest::MakeTempDir("ini");
    qvtest::WriteFile(dir + "/target.set", "[S]\r\nK=1\r\n");
    fs::create_symlink("target.set", dir + "/local2.set");
    const IniFile linked = qvset::NodeSettings(dir);
    EXPECT_EQ(linked.ReadInteger("S", "K", 0), 1);
    EXPECT_EQ(linked.ReadRefusal(), "");
}

// Names are checked as they are written, trimmed: none may read back as a section header, a
// comment or a cut key, which would move the keys after it out of their section.
TEST(IniFile, RefusesNamesThatWouldReadBackAsOtherLines)
{
    struct Case {
        const char* section;
        const char* key;
        bool accepted;
    };
    // Checks apply to the trimmed name's first character, so " [Evil]x" and " ;c" are refused
    // while "Item[1]", "x;y" and "a]" pass. A section may hold '[' but not ']', and a key may not
    // hold '='.
    const Case cases[] = {
        {"Main", " [Evil]x", false}, {"Main", "\t[Evil", false},   {"Main", " ;c", false},
        {"Main", " ]x", false},      {"Main", "  =x", false},      {"Main", "a=b", false},
        {"Main", "k\n", false},      {"Main", "k\rx", false},      {"Main", "   ", false},
        {" [Evil", "k", false},      {"a]b", "k", false},          {" ;s", "k", false},
        {"=s", "k", false},          {"Main\r", "k", false},       {"", "k", false},
        {"Main", "Item[1]", true},   {"Main", "  spaced  ", true}, {"Main", "x;y", true},
        {"Sec[1", "k", true},        {" Padded ", "k=", false},    {"Main", "a]", true},
    };
    const std::string dir = qvtest::MakeTempDir("ini");
    const std::string path = dir + "/names.set";
    for (const Case& c : cases) {
        // The file is rewritten for every row, so each refused row is compared with the same
        // bytes.
        qvtest::WriteFile(path, "[Main]\r\nFirst=1\r\n");
        {
            IniFile ini(path);
            if (!c.accepted) {
                EXPECT_THROW(ini.WriteString(c.section, c.key, "2"), qvset::IniError)
                    << "[" << c.section << "] " << c.key;
                EXPECT_EQ(qvtest::ReadFile(path), "[Main]\r\nFirst=1\r\n") << c.key;
                continue;
            }
            ini.WriteString(c.section, c.key, "2");
            // "Later" is written after the odd name; finding it back under Main proves the name
            // did not move later keys into another section.
            ini.WriteString("Main", "Later", "3");
        }
        const IniFile back(path);
        EXPECT_EQ(back.ReadString(c.section, c.key, ""), "2") << "[" << c.section << "] " << c.key;
        EXPECT_EQ(back.ReadString("Main", "First", ""), "1") << c.key;
        EXPECT_EQ(back.ReadString("Main", "Later", ""), "3") << c.key;
    }
}

TEST(IniFile, ReadsTheOldCodePage)
{
    const std::string dir = qvtest::MakeTempDir("ini");
    // "Проект" in Windows-1251.
    qvtest::WriteFile(dir + "/qv2pj.ifa", "[QV2PROJ]\r\nName=\xCF\xF0\xEE\xE5\xEA\xF2\r\n");
    // Bytes that are not UTF-8 are read as the old code page and returned as UTF-8.
    EXPECT_EQ(IniFile(dir + "/qv2pj.ifa").ReadString("QV2PROJ", "Name", ""),
              "\u041f\u0440\u043e\u0435\u043a\u0442");
}

TEST(IniFile, WritesThroughATemporaryFileAndKeepsOtherLines)
{
    const std::string dir = qvtest::MakeTempDir("ini");
    const std::string path = dir + "/common2.set";
    qvtest::WriteFile(path, "; kept\r\n[HOVAN]\r\nWork=/data\r\n\r\n[Other]\r\nA=1\r\n");
    {
        IniFile ini(path);
        // "hovan" finds [HOVAN], and the new key NAME is placed after the section's last key but
        // before the blank line.
        ini.WriteString("hovan", "NAME", "proj 1");
        // Writing "work" replaces the value of Work without changing the key's spelling.
        ini.WriteString("HOVAN", "work", "/data2"); // the key keeps its spelling
        // Sections that do not exist yet are appended at the end of the file in the order they are
        // first written.
        ini.WriteInteger("HELP", "HTML", 0);
        ini.WriteFloat("X", "Pi", 3.141592653589793);
        ini.WriteFloat("X", "Tenth", 0.1);
        ini.WriteBool("X", "On", true);
    }
    // Pi and Tenth appear in their shortest round-trip text, and the comment and blank lines keep
    // their places.
    EXPECT_EQ(qvtest::ReadFile(path),
              "; kept\r\n[HOVAN]\r\nWork=/data2\r\nNAME=proj 1\r\n\r\n[Other]\r\nA=1\r\n"
              "[HELP]\r\nHTML=0\r\n[X]\r\nPi=3.141592653589793\r\nTenth=0.1\r\nOn=1\r\n");
    const IniFile back(path);
    EXPECT_DOUBLE_EQ(back.ReadFloat("X", "Pi", 0), 3.141592653589793);
    EXPECT_EQ(back.ReadString("Hovan", "Work", ""), "/data2");
    // No temporary file stays behind.
    int files = 0;
    // The folder held only the settings file, so any extra entry would be a leftover temporary.
    for (const auto& e : fs::directory_iterator(dir)) {
        (void)e;
        ++files;
    }
    EXPECT_EQ(files, 1);
}

TEST(IniFile, RefusesLineBreaksAndReportsWriteFailures)
{
    const std::string dir = qvtest::MakeTempDir("ini");
    IniFile ini(dir + "/local2.set");
    EXPECT_THROW(ini.WriteString("S", "K", "two\nlines"), qvset::IniError);
    EXPECT_THROW(ini.WriteString("S", "K", "cr\r"), qvset::IniError);
    EXPECT_THROW(ini.WriteString("S\n", "K", "v"), qvset::IniError);
    EXPECT_THROW(ini.WriteString("S", "K=1", "v"), qvset::IniError);
    // One byte that is not UTF-8 would make the whole file read back as the old code page.
    EXPECT_THROW(ini.WriteString("S", "K", "\xE4"), qvset::IniError);
    EXPECT_THROW(ini.WriteString("S\xFF", "K", "v"), qvset::IniError);
    // No refused write creates the file.
    EXPECT_FALSE(fs::exists(dir + "/local2.set")) << "a refused value writes nothing";

    IniFile nowhere(dir + "/no/such/folder/x.set");
    // In a missing folder the temporary file cannot be made, so the save raises IniError.
    EXPECT_THROW(nowhere.WriteInteger("S", "K", 1), qvset::IniError);
}

TEST(IniFile, EraseDeleteAndDeferredUpdate)
{
    const std::string dir = qvtest::MakeTempDir("ini");
    const std::string path = dir + "/x.set";
    IniFile ini(path);
    ini.BeginUpdate();
    ini.WriteString("A", "k1", "1");
    ini.WriteString("A", "k2", "2");
    ini.WriteString("B", "k", "3");
    // While an update is deferred, even the first write creates no file.
    EXPECT_FALSE(fs::exists(path)) << "nothing is saved before EndUpdate";
    ini.EndUpdate();
    // A second IniFile reads the saved file and sees all three writes at once.
    EXPECT_EQ(IniFile(path).ReadString("B", "k", ""), "3");
    // With no update open, DeleteKey and EraseSection each save at once, and both match names
    // without regard to case.
    ini.DeleteKey("a", "K1");
    ini.EraseSection("b");
    const IniFile back(path);
    EXPECT_FALSE(back.ValueExists("A", "k1"));
    EXPECT_TRUE(back.ValueExists("A", "k2"));
    EXPECT_FALSE(back.SectionExists("B"));
    EXPECT_EQ(back.ReadSectionValues("A"), (std::vector<std::string>{"k2=2"}));
}

} // namespace
