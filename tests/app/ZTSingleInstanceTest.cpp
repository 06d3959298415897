/*
 * Checks how launches that share one folder settle on a single running instance, and how the texts
 * of the others reach it. Typically one object calls becomeRunningInstance with a receiver that
 * collects texts, another on the same folder sends, and the message loop is pumped before the list
 * is compared. Refusals are tested the same way, with a list that has to stay empty. The last test
 * stands apart: it changes an environment variable of the whole process to see which folder is
 * chosen.
 */
#include "app/ZTSingleInstance.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace
{
    struct ReceivedTexts
    {
        juce::StringArray texts;
        // The receiver captures this, so the struct has to outlive the instance it is given to.
        // Declaring it before the instance ensures that, since locals are destroyed in reverse
        // order.
        ZTSingleInstance::Receiver receiver() { return [this] (const juce::String& t) { texts.add (t); }; }
    };

    // A text handed over may still be waiting in the message loop when the send returns, so the
    // loop runs before a list is compared. In the refusal tests the same wait gives an unwanted
    // text time to show up.
    void pumpMessages (int milliseconds = 200)
    {
        juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
    }

    class ZTSingleInstanceTest : public ::testing::Test
    {
    protected:
        juce::TemporaryFile folderName;
        juce::File folder { folderName.getFile() };

        void SetUp() override { ASSERT_TRUE (folder.createDirectory()); }
        void TearDown() override { folder.deleteRecursively(); }
    };
}

TEST_F (ZTSingleInstanceTest, SecondLaunchHandsItsTextToTheRunningInstance)
{
    ReceivedTexts received;
    ZTSingleInstance first (folder);
    ASSERT_TRUE (first.becomeRunningInstance (received.receiver()));

    ZTSingleInstance second (folder);
    EXPECT_FALSE (second.becomeRunningInstance ({}));

    const juce::String texts[] = { "/home/user/My Presets/Grand Piano.ztpreset",
                                   "\"/tmp/quoted path/Strings.ztbundle\"",
                                   juce::String::fromUTF8 ("/tmp/\xc3\xa9t\xc3\xa9.zip"),
                                   "" };
    for (auto& text : texts)
        EXPECT_TRUE (second.sendToRunningInstance (text)) << text;
    pumpMessages();

    // Comparing whole arrays also catches a lost, doubled or reordered text.
    EXPECT_EQ (received.texts, juce::StringArray (texts, 4));
}

TEST_F (ZTSingleInstanceTest, ALaunchHandsItsTextOnlyToAnInstanceOfItsOwnUser)
{
    // The running instance is this process's user; the launch believes it belongs to another,
    // as a launch of ours would see a listener that another user started under our name.
    ReceivedTexts received;
    ZTSingleInstance first (folder);
    ASSERT_TRUE (first.becomeRunningInstance (received.receiver()));

    // Here the sender does the checking: it expects a listener with a user id one above the real
    // one, so it must give up before its text is handed over.
    ZTSingleInstance foreign (folder, ::geteuid() + 1);
    EXPECT_FALSE (foreign.sendToRunningInstance ("/tmp/private.ztpreset", 500));
    pumpMessages();
    EXPECT_TRUE (received.texts.isEmpty());
}

TEST_F (ZTSingleInstanceTest, AFolderWithAPathTooLongForASocketFileStillKeepsOneInstance)
{
    // Socket files take at most 108 bytes of path; the lock folder may be much longer.
    auto deep = folder;
    // Each level adds 2 x 17 + 1 = 35 characters and a separator, so six levels add 216 and the
    // path passes 200 whatever the temporary folder is called.
    for (int level = 0; level < 6; ++level)
        deep = deep.getChildFile (juce::String::repeatedString ("long-folder-name-", 2) + juce::String (level));
    ASSERT_TRUE (deep.createDirectory());
    ASSERT_GT (deep.getFullPathName().length(), 200);

    ReceivedTexts received;
    ZTSingleInstance first (deep);
    ASSERT_TRUE (first.becomeRunningInstance (received.receiver()));
    ZTSingleInstance second (deep);
    EXPECT_FALSE (second.becomeRunningInstance ({}));
    EXPECT_TRUE (second.sendToRunningInstance ("/tmp/deep.ztpreset"));
    pumpMessages();
    EXPECT_EQ (received.texts, juce::StringArray ("/tmp/deep.ztpreset"));
}

TEST_F (ZTSingleInstanceTest, ConnectionFromAnotherUserIsRefused)
{
    // The listener believes it belongs to another user, so this process is the foreign peer.
    ReceivedTexts received;
    // The check is on the listening side this time. The sender uses its real user id and still
    // gets false back, so a refusal is reported and not just dropped.
    ZTSingleInstance first (folder, ::geteuid() + 1);
    ASSERT_TRUE (first.becomeRunningInstance (received.receiver()));

    ZTSingleInstance second (folder);
    EXPECT_FALSE (second.sendToRunningInstance ("/tmp/intruder.ztpreset", 500));
    pumpMessages();
    EXPECT_TRUE (received.texts.isEmpty());
}

TEST_F (ZTSingleInstanceTest, MalformedPeerDoesNotStopTheListener)
{
    ReceivedTexts received;
    ZTSingleInstance first (folder);
    ASSERT_TRUE (first.becomeRunningInstance (received.receiver()));

    // A length far beyond the limit, then silence.
    const int raw = ::socket (AF_UNIX, SOCK_STREAM, 0);
    const auto address = first.getSocketAddress();
    ASSERT_EQ (::connect (raw, reinterpret_cast<const sockaddr*> (&address.address), address.length), 0);
    // With the last byte taken as the most significant, these four read 0x7fffffff, or 2147483647,
    // and no text follows them.
    const unsigned char header[4] = { 0xff, 0xff, 0xff, 0x7f };
    ASSERT_EQ (::send (raw, header, 4, 0), 4);
    ::close (raw);

    ZTSingleInstance second (folder);
    EXPECT_TRUE (second.sendToRunningInstance ("/tmp/after.ztpreset"));
    // One byte over the limit, as each x takes a single byte in UTF-8. The list below shows that
    // not even a shortened form of it arrives.
    EXPECT_FALSE (second.sendToRunningInstance (juce::String::repeatedString ("x", ZTSingleInstance::maximumTextBytes + 1), 500));
    pumpMessages();
    EXPECT_EQ (received.texts, juce::StringArray ("/tmp/after.ztpreset"));
}

TEST_F (ZTSingleInstanceTest, LeftoversOfACrashedInstanceDoNotBlockTheNext)
{
    // An unlocked lock file, as a killed instance leaves it (its socket went with the process).
    folder.getChildFile ("zentaro-instance.lock").replaceWithText ("");

    ReceivedTexts received;
    {
        ZTSingleInstance earlier (folder);
        ASSERT_TRUE (earlier.becomeRunningInstance ({}));
    }
    ZTSingleInstance next (folder);
    ASSERT_TRUE (next.becomeRunningInstance (received.receiver()));
    EXPECT_TRUE (ZTSingleInstance (folder).sendToRunningInstance ("/tmp/a.ztpreset"));
    pumpMessages();
    EXPECT_EQ (received.texts, juce::StringArray ("/tmp/a.ztpreset"));
}

TEST_F (ZTSingleInstanceTest, LaunchArrivingWhileTheFirstStartsIsDelivered)
{
    bool delivered = false;
    std::thread sender ([&] { delivered = ZTSingleInstance (folder).sendToRunningInstance ("/tmp/early.ztpreset", 3000); });

    juce::Thread::sleep (300);
    ReceivedTexts received;
    ZTSingleInstance first (folder);
    ASSERT_TRUE (first.becomeRunningInstance (received.receiver()));
    // The message loop stands still during the join, so the handover has to complete without it.
    // The join also makes it correct to read the plain bool afterwards.
    sender.join();
    pumpMessages();

    EXPECT_TRUE (delivered);
    EXPECT_EQ (received.texts, juce::StringArray ("/tmp/early.ztpreset"));
}

TEST_F (ZTSingleInstanceTest, NoRunningInstanceMeansNothingIsDelivered)
{
    EXPECT_FALSE (ZTSingleInstance (folder).sendToRunningInstance ("/tmp/a.ztpreset", 200));
}

TEST (ZTSingleInstanceFolder, PrefersTheRuntimeFolder)
{
    const auto fallback = juce::File::getSpecialLocation (juce::File::tempDirectory);
    const auto previous = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    // A folder of the test's own: the program's own path may be relative to a working folder
    // that another test of the same run has changed.
    const auto runtime = fallback.getNonexistentChildFile ("zentaro-runtime", {}, false);
    ASSERT_TRUE (runtime.createDirectory());

    // Only an absolute path to an existing folder is taken; a relative path or a missing folder
    // leads to the fallback.
    const struct { juce::String value; juce::File expected; } cases[] = {
        { runtime.getFullPathName(), runtime },
        { "", fallback },
        { "relative/folder", fallback },
        { runtime.getChildFile ("missing").getFullPathName(), fallback },
    };
    for (auto& c : cases)
    {
        ::setenv ("XDG_RUNTIME_DIR", c.value.toRawUTF8(), 1);
        EXPECT_EQ (ZTSingleInstance::chooseFolder (fallback), c.expected) << c.value;
    }
    ::setenv ("XDG_RUNTIME_DIR", previous.toRawUTF8(), 1);
    runtime.deleteRecursively();
}
