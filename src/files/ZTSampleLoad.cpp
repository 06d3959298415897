#include "ZTSampleLoad.h"

#include "engine/LoadingError.h"
#include "foundation/ZTLog.h"

#include <algorithm>

class ZTSampleLoad::OpenJob : public juce::ThreadPoolJob
{
public:
    OpenJob (ZTSampleLoad& l, int i) : juce::ThreadPoolJob ("Sample file"), load (l), index (i) {}

    JobStatus runJob() override
    {
        load.open (index);
        return jobHasFinished;
    }

    ZTSampleLoad& load;
    const int index;
};

ZTSampleLoad::ZTSampleLoad (juce::ReferenceCountedArray<ZTSamplerSound> soundsToLoad, ZTFileManagerHost& h)
    : sounds (std::move (soundsToLoad)), host (h), states ((size_t) sounds.size(), State::pending)
{
    // The tree is read here, on the message thread; the helpers open what it named.
    for (auto* sound : sounds)
    {
        waiting.add (sound);
        paths.add (sound->readPathText());
    }
}

ZTSampleLoad::~ZTSampleLoad()
{
    // The jobs work on this object: a helper still in one is waited for, however long.
    cancelled = true;
    removeJobsFromPool (-1);
}

void ZTSampleLoad::startOpening (juce::ThreadPool& poolToUse)
{
    pool = &poolToUse;
    for (int i = 0; i < sounds.size(); ++i)
        pool->addJob (jobs.add (new OpenJob (*this, i)), false);
}

void ZTSampleLoad::open (int index)
{
    if (cancelled)
        return;

    const auto loaded = openAndPreload (index);

    {
        const std::lock_guard<std::mutex> lock (stateLock);
        states[(size_t) index] = loaded ? State::loaded : State::failed;
    }
    stateChanged.notify_all();
}

bool ZTSampleLoad::openAndPreload (int index)
{
    auto& sound = *getSound (index);

    // This runs on a pool thread, which nothing above catches for: whatever a damaged file
    // makes the reader throw fails this sound, and the load goes on.
    try
    {
        sound.openPath (paths[index]); // through the registry, which opens each file once

        auto* file = sound.getWaveCacheFile();
        if (file == nullptr || ! file->isOpened())
            return false;

        if (! cancelled)
            host.preloadSound (sound);
        return true;
    }
    catch (const LoadingError&)
    {
        return false; // no memory for its audio: the sound counts as missing
    }
    catch (const std::exception&)
    {
        return false;
    }
}

bool ZTSampleLoad::waitForSound (int index)
{
    std::unique_lock<std::mutex> lock (stateLock);
    stateChanged.wait (lock, [&] { return cancelled || states[(size_t) index] != State::pending; });
    return ! cancelled && states[(size_t) index] == State::loaded;
}

bool ZTSampleLoad::cancel (int timeoutMs)
{
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        cancelled = true;
    }
    stateChanged.notify_all();
    if (! removeJobsFromPool (timeoutMs))
    {
        ZTLog::getInstance()->logWarning ("ZTSampleLoad::cancel(): a sample file is still being opened after "
                                          + juce::String (timeoutMs) + " ms; the load is kept until it is done");
        return false;
    }
    pool = nullptr; // nothing of this load is left in it
    return true;
}

bool ZTSampleLoad::removeJobsFromPool (int timeoutMs)
{
    if (pool == nullptr)
        return true;

    struct OwnJobs : juce::ThreadPool::JobSelector
    {
        explicit OwnJobs (const juce::OwnedArray<OpenJob>& j) : jobs (j) {}
        bool isJobSuitable (juce::ThreadPoolJob* job) override { return jobs.contains (static_cast<OpenJob*> (job)); }
        const juce::OwnedArray<OpenJob>& jobs;
    };

    OwnJobs ownJobs (jobs);
    return pool->removeAllJobs (true, timeoutMs, &ownJobs); // waits for a job that is opening a file
}

bool ZTSampleLoad::areFileFactsPending() const
{
    return std::any_of (sounds.begin(), sounds.end(), [] (const auto& sound) { return sound->areFileFactsPending(); });
}

void ZTSampleLoad::applyPendingFileFacts()
{
    for (const auto& sound : sounds)
        sound->applyPendingFileFacts();
}

void ZTSampleLoad::markLoaded (ZTSamplerSound* sound)
{
    waiting.removeObject (sound);
}

int ZTSampleLoad::getNumWaiting() const
{
    return waiting.size();
}
