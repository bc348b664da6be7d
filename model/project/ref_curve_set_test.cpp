/*
 * Checks TCRefCurveSet against real files in temporary folders. It covers which separators Load
 * accepts and which lines make it fail, and that the file name, not the first line, gives SetID.
 * It checks that Save writes CRLF lines, deletes the file for an empty set and names the file when
 * it cannot write. It also checks that a link, pipe or device in the file's place is refused with
 * the node-file refusal text, without blocking and without touching the link's target.
 */
#include "model/project/ref_curve_set.h"

#include "platform/os/atomic_file.h"
#include "tests/support/test_support.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

TEST(RefCurveSet, ReadsAnySeparator)
{
    const std::string dir = qvtest::MakeTempDir("txs");
    // Each spelling must give the single couple 5, 7, 0.125. The last one shows that surrounding
    // blanks and a doubled comma add no items.
    for (const char* line :
         {"5,7,0.125", "5 7 0.125", "5\t7\t0.125", "5, 7, 0.125", " 5 ,7,,0.125 "}) {
        qvtest::WriteFile(dir + "/21.txs", std::string("21\r\n") + line + "\r\n");
        TCRefCurveSet s;
        ASSERT_TRUE(s.Load(dir)) << line;
        ASSERT_EQ(s.size(), 1u);
        EXPECT_EQ(s[0].FirstID, 5);
        EXPECT_EQ(s[0].SecondID, 7);
        EXPECT_EQ(s[0].RcpTime, 0.125f);
        EXPECT_EQ(s.SetID, 21);
    }
    // Each line fails in turn: four items, two items, a non-number, and a decimal comma that
    // splits into four items.
    for (const char* bad : {"5,7,0.125,1", "5,7", "5,x,0.125", "5,7,0,125"}) {
        qvtest::WriteFile(dir + "/21.txs", std::string("21\r\n") + bad + "\r\n");
        TCRefCurveSet s;
        EXPECT_FALSE(s.Load(dir)) << bad;
    }
    // A file with only the identifier line holds no couples, so Load fails. For that reason Save
    // deletes the file for an empty set.
    qvtest::WriteFile(dir + "/21.txs", "21\r\n");
    TCRefCurveSet s;
    EXPECT_FALSE(s.Load(dir));
}

TEST(RefCurveSet, TheFileNameGivesTheIdentifier)
{
    const std::string dir = qvtest::MakeTempDir("txsid");
    // The first line says 13, but the name 12 sets SetID.
    qvtest::WriteFile(dir + "/12.txs", "13\r\n1,2,0.5\r\n");
    TCRefCurveSet s;
    ASSERT_TRUE(s.Load(dir));
    EXPECT_EQ(s.SetID, 12);

    const std::string two = qvtest::MakeTempDir("txs2");
    qvtest::WriteFile(two + "/7.txs", "7\r\n1,2,0.5\r\n");
    // 3.txs is written after 7.txs and is still the one read, so name order decides, not creation
    // order.
    qvtest::WriteFile(two + "/3.txs", "3\r\n1,2,0.5\r\n");
    ASSERT_TRUE(s.Load(two));
    EXPECT_EQ(s.SetID, 3);

    const std::string odd = qvtest::MakeTempDir("txsodd");
    // "set" is no integer, so there is no identifier and Load fails.
    qvtest::WriteFile(odd + "/set.txs", "1\r\n1,2,0.5\r\n");
    EXPECT_FALSE(s.Load(odd));
    EXPECT_FALSE(s.Load(qvtest::MakeTempDir("txsnone")));
}

TEST(RefCurveSet, SaveWritesAndAnEmptySetRemovesTheFile)
{
    const std::string dir = qvtest::MakeTempDir("txss");
    TCRefCurveSet s;
    s.SetID = 21;
    s.Add(5, 7, 0.125f);
    s.Add(8, 9, 1.0 / 3.0);
    ASSERT_TRUE(s.Save(dir));
    const std::string text = qvtest::ReadFile(dir + "/21.txs");
    // Compares only the first 15 characters: the identifier line and the first couple. The second
    // couple's text is not pinned, only its value after reading back.
    EXPECT_EQ(text.substr(0, 15), "21\r\n5,7,0.125\r\n");
    TCRefCurveSet r;
    ASSERT_TRUE(r.Load(dir));
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[1].RcpTime, static_cast<float>(1.0 / 3.0));

    TCRefCurveSet empty;
    empty.SetID = 21;
    ASSERT_TRUE(empty.Save(dir));
    EXPECT_FALSE(std::filesystem::exists(dir + "/21.txs"));

    // A folder that is not there: the set is not written, and the reason names the file.
    std::string error;
    // The folder does not exist, so writing fails, and the error must name the full file path.
    EXPECT_FALSE(s.Save(dir + "/missing", &error));
    EXPECT_NE(error.find(dir + "/missing/21.txs"), std::string::npos) << error;
}

// The set is a node's file: a link in its place, to a file outside, is refused with what to do;
// the file it names keeps its bytes and the link stays.
// A pipe or a link to a device in the set's place is neither waited on nor read: no set, and the
// refusal says what stands there and what to do.
TEST(RefCurveSet, APipeOrADeviceInTheFilesPlaceIsRefusedNeverWaitedOn)
{
    for (const qvtest::NotPlainFile& c : qvtest::kNotPlainFiles) {
        SCOPED_TRACE(c.what);
        const std::string dir = qvtest::MakeTempDir("txspipe");
        qvtest::PutNotPlainFile(dir + "/21.txs", c.link);
        // The five-second bound turns a Load that blocks on a pipe into a failure. The lambda
        // returns empty text on success and otherwise says what happened.
        EXPECT_EQ(qvtest::RunWithin(std::chrono::seconds(5),
                                    [&]() -> std::string {
                                        TCRefCurveSet s;
                                        std::string refusal;
                                        if (s.Load(dir, &refusal))
                                            return "the set was read";
                                        if (refusal !=
                                            qvos::NodeFileNotPlainText(dir + "/21.txs", c.link))
                                            return "refused: " + refusal;
                                        return {};
                                    }),
                  "");
    }
}

TEST(RefCurveSet, ALinkInTheFilesPlaceIsNeverWrittenThrough)
{
    const std::string dir = qvtest::MakeTempDir("txslink");
    const std::string outside = qvtest::MakeTempDir("outside") + "/21.txs";
    qvtest::WriteFile(outside, "21\r\n1,2,0.5\r\n");
    // The link's target already holds a different set, so any write through the link would change
    // its bytes.
    std::filesystem::create_symlink(outside, dir + "/21.txs");
    TCRefCurveSet s;
    s.SetID = 21;
    s.Add(5, 7, 0.125f);
    std::string error;
    EXPECT_FALSE(s.Save(dir, &error));
    EXPECT_EQ(error, qvos::NodeFileNotPlainText(dir + "/21.txs", true));
    // The target keeps its bytes and the link stays in place after the refused Save.
    EXPECT_EQ(qvtest::ReadFile(outside), "21\r\n1,2,0.5\r\n");
    EXPECT_TRUE(std::filesystem::is_symlink(dir + "/21.txs"));
}
