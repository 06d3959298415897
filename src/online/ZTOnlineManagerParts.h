#pragma once

// The online manager's inner parts, shared by its source files (requests and login, the
// catalog, the downloads); nothing outside the manager includes this.

#include "online/ZTOnlineManager.h"
#include "online/ZTStoreDownload.h"

#include <set>

namespace ZTOnlineParts
{
inline constexpr const char* unknownConnectionError = "Unknown error when trying to connect.";
inline constexpr const char* answerTooLargeError = "The server's answer is larger than 16 MB and was not read.";
inline constexpr const char* noStoreAddress = "No store address is set up, or it is not a secure (https) address.";
inline constexpr const char* unparsableAnswer = "Unable to parse the Tindrel server's response.";
inline constexpr const char* noDownloadUrl = "Unable to find a download URL for this sample library. ";
inline juce::int64 now()
{
    return juce::Time::currentTimeMillis();
}

/** A response header's value, its name compared without case. */
inline juce::String headerValue (const juce::StringPairArray& headers, const juce::String& name, bool& found)
{
    for (const auto& key : headers.getAllKeys())
        if (key.equalsIgnoreCase (name))
        {
            found = true;
            return headers[key].trim();
        }
    found = false;
    return {};
}
} // namespace ZTOnlineParts

/** What the worker and the download threads share with the manager. They hold it, never the
    manager: the manager may go while a request still waits for its server. */
struct ZTOnlineManager::Channel
{
    ZTOnlineManager* manager = nullptr; // read and cleared on the message thread only
    std::atomic<bool> stopping { false };
    std::mutex streamLock;
    std::set<juce::WebInputStream*> openStreams;

    /** Wakes every request that waits for its server; they then end at once. */
    void closeStreams()
    {
        stopping = true;
        const std::lock_guard<std::mutex> lock (streamLock);
        for (auto* stream : openStreams)
            stream->cancel();
    }

    /** Runs the call on the message thread while the manager lives and has not stopped. */
    static void post (const std::shared_ptr<Channel>& channel, std::function<void (ZTOnlineManager&)> call)
    {
        juce::MessageManager::callAsync ([channel, call = std::move (call)]
        {
            if (channel->manager != nullptr && ! channel->stopping)
                call (*channel->manager);
        });
    }
};

struct ZTOnlineManager::Request
{
    juce::URL url;
    bool usePost = false;
    bool requiresLogin = false;
    bool isRefresh = false;
    bool repeated = false; // sent again once after a 401 and a successful refresh
    RequestCallback callback;
};

struct ZTOnlineManager::DownloadRecord
{
    int id = 0;
    juce::String productId;
    bool isUpdate = false;
    std::unique_ptr<ZTStoreDownload> download;
};
