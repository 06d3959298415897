/*
 * Makes one program the holder of a file lock and lets later launches pass it a text over a Unix
 * stream socket. A launch that fails to take the lock can hand its text over instead: a four-byte
 * length, then the UTF-8 bytes, answered by one byte once both are read. A background thread
 * accepts the connections one at a time, and each text moves on to the message thread, where the
 * receiver runs. A shared flag keeps a posted call from reaching an object that is gone.
 */
#include "ZTSingleInstance.h"

#include "foundation/ZTLog.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
    constexpr int connectionTimeoutMs = 1000;
    constexpr char deliveredMark = 'k';

    /** A name in Linux's abstract socket namespace: no file, so no path length limit and no
        stale file after a crash. It is made from the user and the folder of the lock, so each
        user, and each folder a test uses, has its own. */
    std::string abstractSocketName (const juce::File& folder)
    {
        // Both ends work the name out on their own, so they meet only with the same user and the
        // same folder text. The leading zero byte makes the name abstract; it is added as a
        // counted byte because a C string would end there.
        const auto uid = ::geteuid();
        const auto folderHash = juce::String::toHexString (folder.getFullPathName().hashCode64());
        return std::string (1, '\0') + "zentaro-instance-" + std::to_string (uid) + "-" + folderHash.toStdString();
    }

    /** True when the process at the other end of a connected socket runs as `uid`. */
    bool peerRunsAs (int connection, uid_t uid)
    {
        ucred peer {};
        socklen_t length = sizeof (peer);
        return ::getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &length) == 0 && length == sizeof (peer)
            && peer.uid == uid;
    }

    void setTimeouts (int descriptor, int milliseconds)
    {
        // 1500 ms would give 1 s and 500000 µs. The limit holds for each recv or send, not for a
        // whole message.
        timeval tv { milliseconds / 1000, (milliseconds % 1000) * 1000 };
        ::setsockopt (descriptor, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof (tv));
        ::setsockopt (descriptor, SOL_SOCKET, SO_SNDTIMEO, &tv, sizeof (tv));
    }

    bool readExactly (int descriptor, void* destination, size_t size)
    {
        auto* bytes = static_cast<char*> (destination);
        while (size > 0)
        {
            const auto got = ::recv (descriptor, bytes, size, 0);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                return false;
            bytes += got;
            size -= (size_t) got;
        }
        return true;
    }

    bool writeExactly (int descriptor, const void* source, size_t size)
    {
        const auto* bytes = static_cast<const char*> (source);
        while (size > 0)
        {
            // Without MSG_NOSIGNAL, sending to a peer that has closed would raise SIGPIPE, which
            // by default ends the process.
            const auto sent = ::send (descriptor, bytes, size, MSG_NOSIGNAL);
            if (sent < 0 && errno == EINTR)
                continue;
            if (sent <= 0)
                return false;
            bytes += sent;
            size -= (size_t) sent;
        }
        return true;
    }

    struct ScopedDescriptor
    {
        explicit ScopedDescriptor (int d) : descriptor (d) {}
        ~ScopedDescriptor() { if (descriptor >= 0) ::close (descriptor); }
        int descriptor;
    };
}

ZTSingleInstance::ZTSingleInstance (const juce::File& folder, uid_t accepted)
    : juce::Thread ("Single Instance Listener"),
      lockFile (folder.getChildFile ("zentaro-instance.lock")),
      socketName (abstractSocketName (folder)),
      acceptedUid (accepted)
{
}

ZTSingleInstance::SocketAddress ZTSingleInstance::getSocketAddress() const
{
    SocketAddress result;
    std::memset (&result.address, 0, sizeof (result.address));
    result.address.sun_family = AF_UNIX;
    const auto size = std::min (socketName.size(), sizeof (result.address.sun_path));
    std::memcpy (result.address.sun_path, socketName.data(), size);
    // An abstract name is counted, not zero-terminated: with the size of the whole structure here,
    // the trailing zeros would become part of the name.
    result.length = (socklen_t) (offsetof (sockaddr_un, sun_path) + size);
    return result;
}

ZTSingleInstance::~ZTSingleInstance()
{
    *alive = false;
    // The thread goes before the descriptor it polls is closed, and the lock goes last, so the
    // next instance finds the socket name free once it holds the lock.
    stopThread (2000);
    if (listenDescriptor >= 0)
        ::close (listenDescriptor);
    closeLock();
}

juce::File ZTSingleInstance::chooseFolder (const juce::File& fallback)
{
    const auto runtime = juce::SystemStats::getEnvironmentVariable ("XDG_RUNTIME_DIR", {});
    if (juce::File::isAbsolutePath (runtime) && juce::File (runtime).isDirectory())
        return juce::File (runtime);
    return fallback;
}

void ZTSingleInstance::closeLock()
{
    if (lockDescriptor >= 0)
        ::close (lockDescriptor); // closing releases the lock
    lockDescriptor = -1;
}

bool ZTSingleInstance::becomeRunningInstance (Receiver newReceiver)
{
    jassert (lockDescriptor < 0);
    lockFile.getParentDirectory().createDirectory();

    // O_CLOEXEC matters for the lock too: flock belongs to the open file, so a child process that
    // inherited the descriptor would keep the lock after this program ends. The file itself stays
    // behind; only the lock on it counts.
    lockDescriptor = ::open (lockFile.getFullPathName().toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (lockDescriptor < 0)
        return false;
    if (::flock (lockDescriptor, LOCK_EX | LOCK_NB) != 0)
    {
        closeLock();
        return false;
    }

    // Set before the thread starts, since a text may arrive as soon as it runs.
    receiver = std::move (newReceiver);

    listenDescriptor = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenDescriptor < 0)
        return true; // still the only instance, only unreachable for later launches

    // An abstract socket has no file mode: who may talk to it is decided per connection, by the
    // kernel's word on the peer's user (both ways).
    const auto address = getSocketAddress();
    if (::bind (listenDescriptor, reinterpret_cast<const sockaddr*> (&address.address), address.length) != 0
        || ::listen (listenDescriptor, 8) != 0)
    {
        ZTLog::getInstance()->logWarning ("ZTSingleInstance: unable to listen for later launches ("
                                          + juce::String (std::strerror (errno)) + ")");
        ::close (listenDescriptor);
        listenDescriptor = -1;
        return true;
    }

    startThread();
    return true;
}

bool ZTSingleInstance::sendToRunningInstance (const juce::String& parameterText, int timeoutMs) const
{
    const auto utf8 = parameterText.toStdString();
    if (utf8.size() > (size_t) maximumTextBytes)
        return false;

    const auto address = getSocketAddress();
    // The deadline limits the tries to connect, of which there is at least one even with a
    // timeoutMs of 0. The exchange after that has its own time-outs.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;
    for (;;)
    {
        ScopedDescriptor connection (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0));
        if (connection.descriptor < 0)
            return false;

        if (::connect (connection.descriptor, reinterpret_cast<const sockaddr*> (&address.address), address.length) == 0)
        {
            // Anyone may have taken the name first: the text goes only to an instance of our user.
            if (! peerRunsAs (connection.descriptor, acceptedUid))
                return false;

            setTimeouts (connection.descriptor, connectionTimeoutMs);
            // The length goes out lowest byte first: 300 becomes 44, 1, 0, 0.
            const auto size = (juce::uint32) utf8.size();
            const unsigned char header[4] = { (unsigned char) size, (unsigned char) (size >> 8),
                                              (unsigned char) (size >> 16), (unsigned char) (size >> 24) };
            char reply = 0;
            // A finished send only means that the kernel holds the bytes, so success waits for the
            // listener's mark.
            return writeExactly (connection.descriptor, header, sizeof (header))
                && writeExactly (connection.descriptor, utf8.data(), utf8.size())
                && readExactly (connection.descriptor, &reply, 1)
                && reply == deliveredMark;
        }

        // The running instance may not be listening yet: it takes the lock before it binds.
        if ((errno != ENOENT && errno != ECONNREFUSED) || juce::Time::getMillisecondCounter() >= deadline)
            return false;
        juce::Thread::sleep (50);
    }
}

void ZTSingleInstance::run()
{
    while (! threadShouldExit())
    {
        pollfd waiting { listenDescriptor, POLLIN, 0 };
        // Waiting at most 100 ms lets the loop see a stop request soon even when nobody connects.
        if (::poll (&waiting, 1, 100) <= 0)
            continue;

        ScopedDescriptor connection (::accept4 (listenDescriptor, nullptr, nullptr, SOCK_CLOEXEC));
        if (connection.descriptor >= 0)
            serve (connection.descriptor);
    }
}

bool ZTSingleInstance::peerIsAccepted (int connection) const
{
    if (peerRunsAs (connection, acceptedUid))
        return true;
    ZTLog::getInstance()->logWarning ("ZTSingleInstance: refused a connection from another user");
    return false;
}

bool ZTSingleInstance::readText (int connection, juce::String& text) const
{
    unsigned char header[4];
    if (! readExactly (connection, header, sizeof (header)))
        return false;

    // Each byte is widened before its shift, which keeps the top one out of int's sign bit; 44, 1,
    // 0, 0 gives 300 again.
    const auto size = (juce::uint32) header[0] | ((juce::uint32) header[1] << 8)
                    | ((juce::uint32) header[2] << 16) | ((juce::uint32) header[3] << 24);
    // Checked before the buffer is made, so a header alone cannot ask for gigabytes of memory.
    if (size > (juce::uint32) maximumTextBytes)
        return false;

    juce::MemoryBlock bytes (size);
    if (size > 0 && ! readExactly (connection, bytes.getData(), size))
        return false;

    text = juce::String::fromUTF8 (static_cast<const char*> (bytes.getData()), (int) size);
    return true;
}

void ZTSingleInstance::serve (int connection)
{
    if (! peerIsAccepted (connection))
        return;

    setTimeouts (connection, connectionTimeoutMs);
    juce::String text;
    if (! readText (connection, text))
        return;

    // The mark says that the text was read, not that the receiver has run: the later launch need
    // not wait for the message thread.
    const char reply = deliveredMark;
    writeExactly (connection, &reply, 1);

    // The call may run after this object is gone; the weak pointer then gives null and `this` is
    // not touched.
    std::weak_ptr<bool> stillAlive = alive;
    juce::MessageManager::callAsync ([this, stillAlive, text]
    {
        if (auto flag = stillAlive.lock(); flag != nullptr && *flag && receiver != nullptr)
            receiver (text);
    });
}
