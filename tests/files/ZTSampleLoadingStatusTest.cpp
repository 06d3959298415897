/*
 * Tracks the progress of a sample load together with its messages, and checks this on bare status
 * objects without loading anything. beginSampleLoad sets the total and starts a new message list,
 * each loaded sample raises the count and adds an "OK" line, and completion closes the load.
 * Messages leave the list when drained, while readers that keep their own place take nothing away.
 */
#include "files/ZTSampleLoadingStatus.h"

#include <gtest/gtest.h>

using Status = ZTSampleLoadingStatus;

TEST (ZTSampleLoadingStatus, CountsLoadedSoundsAndCompletesAtOneWhateverFailed)
{
    Status status;
    status.beginSampleLoad (4);
    EXPECT_EQ (status.getCode(), Status::samplesLoading);

    status.onSampleLoaded ("a.wav");
    EXPECT_DOUBLE_EQ (status.getProgress(), 0.25);
    // A failure is only pushed as a message and does not count as loaded. Three of four sounds
    // give 0.75.
    status.push ({ "b.wav: ERROR", true });
    status.onSampleLoaded ("c.wav");
    status.onSampleLoaded ("d.wav");
    EXPECT_EQ (status.getLoadedSamples(), 3);
    EXPECT_DOUBLE_EQ (status.getProgress(), 0.75);

    status.setLoadInProgress (true);
    // Both flags are set so that the checks below can see completion clear them.
    status.verified = true;
    status.verificationReported = true;
    status.onInitialLoadComplete();
    EXPECT_EQ (status.getCode(), Status::initialLoadComplete);
    // Completion sets the progress to 1 although only three of the four sounds were loaded.
    EXPECT_DOUBLE_EQ (status.getProgress(), 1.0);
    EXPECT_FALSE (status.isLoadInProgress());
    EXPECT_FALSE (status.verified.load());
    EXPECT_FALSE (status.verificationReported.load());

    const std::deque<Status::Entry> expected { { "a.wav: OK", false }, { "b.wav: ERROR", true },
                                               { "c.wav: OK", false }, { "d.wav: OK", false } };
    // Pushed errors and the lines from loaded samples share one list, in order of arrival.
    EXPECT_EQ (status.drainMessages(), expected);
    EXPECT_TRUE (status.getMessages().empty());
}

TEST (ZTSampleLoadingStatus, VerificationIsDueOnlyWhenPendingUnverifiedAndIdle)
{
    struct Case
    {
        bool pending, verified, loading, due;
    };
    // Only the first row is due. Each other row changes exactly one of its three conditions, so
    // each condition is shown to be enough to hold verification back.
    const Case cases[] = { { true, false, false, true }, { false, false, false, false },
                           { true, true, false, false }, { true, false, true, false } };

    for (const auto& c : cases)
    {
        Status status;
        status.setVerificationPending (c.pending);
        status.verified = c.verified;
        status.setLoadInProgress (c.loading);
        EXPECT_EQ (status.isVerificationDue(), c.due) << c.pending << c.verified << c.loading;
    }
}

TEST (ZTSampleLoadingStatus, ResetReturnsEveryFieldToIdle)
{
    Status status;
    // Everything is moved away from its idle value first, or a reset that missed a field would
    // still pass.
    status.setVerificationPending (true);
    status.setCode (Status::initialLoadComplete);
    status.setLoadContext (Status::contextUserAction);
    status.setLoadInProgress (true);
    status.beginSampleLoad (2);
    status.onSampleLoaded ("x.wav");
    for (auto* flag : { &status.verified, &status.verificationReported, &status.minVersionShown,
                        &status.offerMissingLibrary, &status.abortRequested })
        *flag = true;
    status.libraryLocationStatus = 3;

    status.reset();

    EXPECT_FALSE (status.isVerificationPending());
    // The idle code is documentRejected, so this code alone does not show that a document was
    // refused.
    EXPECT_EQ (status.getCode(), Status::documentRejected);
    EXPECT_EQ (status.getLoadContext(), Status::contextNone);
    EXPECT_FALSE (status.isLoadInProgress());
    EXPECT_EQ (status.getTotalSamples(), 0);
    EXPECT_EQ (status.getLoadedSamples(), 0);
    EXPECT_EQ (status.getProgress(), 0.0);
    EXPECT_TRUE (status.getMessages().empty());
    EXPECT_EQ (status.libraryLocationStatus.load(), 0);
    // These must be the same flags as those set above: one left out of either list would go
    // untested.
    for (auto* flag : { &status.verified, &status.verificationReported, &status.minVersionShown,
                        &status.offerMissingLibrary, &status.abortRequested })
        EXPECT_FALSE (flag->load());
}

TEST (ZTSampleLoadingStatus, ReadersKeepTheirOwnPlaceAndStartAgainWhenTheListIsCleared)
{
    using Entries = std::vector<Status::Entry>;
    Status status;
    status.push ({ "a.wav: OK", false });
    status.push ({ "b.wav: ERROR", true });

    // Generation 0 and place 0 read the list from its start.
    const auto first = status.readMessagesSince (0, 0);
    EXPECT_EQ (first.entries, (Entries { { "a.wav: OK", false }, { "b.wav: ERROR", true } }));

    // A second reader sees the same lines: reading takes nothing away.
    EXPECT_EQ (status.readMessagesSince (0, 0).entries.size(), 2u);

    status.push ({ "c.wav: OK", false });
    // A reader hands back the generation and end it was last given, and gets only what came after:
    // one line here, although the list holds three.
    const auto next = status.readMessagesSince (first.generation, first.end);
    EXPECT_EQ (next.entries, (Entries { { "c.wav: OK", false } }));
    EXPECT_EQ (next.generation, first.generation);
    EXPECT_TRUE (status.readMessagesSince (next.generation, next.end).entries.empty());

    // A new load's list: the place of the old one no longer counts.
    status.beginSampleLoad (1);
    status.push ({ "d.wav: OK", false });
    // Three lines of the old list had been read and the new list holds one, so the old place alone
    // would skip d.wav. The changed generation makes the read start from the beginning.
    const auto afresh = status.readMessagesSince (next.generation, next.end);
    EXPECT_NE (afresh.generation, next.generation);
    EXPECT_EQ (afresh.entries, (Entries { { "d.wav: OK", false } }));
}
