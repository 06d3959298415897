#include "ZTSampleLoad.h"

#include "engine/LoadingError.h"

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
    cancelled = true;
    removeJobsFromPool();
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

void ZTSampleLoad::cancel()
{
    {
        const std::lock_guard<std::mutex> lock (stateLock);
        cancelled = true;
    }
    stateChanged.notify_all();
    removeJobsFromPool();
    pool = nullptr; // nothing of this load is left in it
}

void ZTSampleLoad::removeJobsFromPool()
{
    if (pool == nullptr)
        return;

    struct OwnJobs : juce::ThreadPool::JobSelector
    {
        explicit OwnJobs (const juce::OwnedArray<OpenJob>& j) : jobs (j) {}
        bool isJobSuitable (juce::ThreadPoolJob* job) override { return jobs.contains (static_cast<OpenJob*> (job)); }
        const juce::OwnedArray<OpenJob>& jobs;
    };

    OwnJobs ownJobs (jobs);
    pool->removeAllJobs (true, -1, &ownJobs); // waits for a job that is opening a file
}

void ZTSampleLoad::markLoaded (ZTSamplerSound* sound)
{
    waiting.removeObject (sound);
}

int ZTSampleLoad::getNumWaiting() const
{
    return waiting.size();
}
