/*
 * Tests how audio is recognised as factory content, first from comment texts set directly on a
 * SoundFile and then from files given by path. The file cases need the sox and flac command-line
 * tools: sox makes a short tone, and flac encodes it twice with different comments.
 */
#include "SfzTestSupport.h"
#include "support/CommandOutput.h"

#include "source/Modules/AudioFile/SoundFile.h"
#include "source/Modules/Samples/FactoryContent.h"

#include <gtest/gtest.h>

#include <string>

namespace {
// The cases are built from the real identifier, so they follow it if it changes. The
// case-sensitive row needs an identifier that does not start with a capital E.
const std::string kId = factorycontent::kPackageIdentifier;
}

TEST(FactoryContent, CommentTexts)
{
    struct Case
    {
        std::string comment;
        bool marked;
    };
    // After a leading "<!>" the tenth character decides: 1 marks the content and 0 does not.
    // Independently of that, the full identifier anywhere in the text marks it, as in the row that
    // has both a 0 and the identifier.
    const Case cases[] = {
        {"", false},
        {"<!>abcdef1", true},
        {"<!>abcdef1 and more", true},
        {"<!>abcdef0", false},
        {"<!>abcdef0 " + kId, true},
        {"<!>abcde1", false},  // 9 bytes: the substring rule decides
        {"<!>abcdef", false},
        {"<!>x" + kId.substr(0, 5), false},
        {"[!]abcdef1", false},
        {"made with " + kId + " v2", true},
        {kId, true},
        {kId.substr(1), false},
        {std::string(kId).replace(0, 1, "E"), false},  // case-sensitive
        {std::string("x\0", 2) + kId, false},          // the text ends at its first NUL
    };
    for (const Case& c : cases) {
        SoundFile file;
        file.commentText = c.comment;
        EXPECT_EQ(isFactoryContentReference(file), c.marked) << c.comment;
    }
}

TEST(FactoryContent, FilesByPath)
{
    const auto dir = sfztest::scratchDir();
    const std::string wav = (dir / "plain.wav").string();
    const std::string marked = (dir / "marked.flac").string();
    const std::string unmarked = (dir / "other.flac").string();
    // Error output is merged into the captured text, so an empty result means the tool ran without
    // complaint. A missing tool fails here and not in the checks below.
    EXPECT_EQ(testsupport::commandOutput("sox -n -r 8000 -c 1 -b 16 '" + wav + "' synth 0.01 sine 300 2>&1"),
              "");
    EXPECT_EQ(testsupport::commandOutput("flac -s -f -T 'COMMENT=" + kId + "' -o '" + marked + "' '" + wav +
                                         "' 2>&1"),
              "");
    EXPECT_EQ(testsupport::commandOutput("flac -s -f -T 'COMMENT=user sample' -o '" + unmarked + "' '" + wav +
                                         "' 2>&1"),
              "");
    EXPECT_TRUE(isFactoryContentAudioFile(marked));
    EXPECT_FALSE(isFactoryContentAudioFile(unmarked));
    EXPECT_FALSE(isFactoryContentAudioFile(wav));  // no comments
    // A path that cannot be opened gives a plain false.
    EXPECT_FALSE(isFactoryContentAudioFile((dir / "missing.flac").string()));
}
