// A fake Ethernet controller for tests: records the requests and transmit records, fills loop-back rings.
#include "fake_ethc.h"


#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace am::testkit {

namespace {

// A serving thread takes requests from connected sockets, stores each one of four bytes or more
// and answers with a single byte. One kind of request sets where the packet ring lies in the
// memory file; loop-back records after that have their data cut into packets and written there.
// Tests read copies of the stored requests under the same mutex the thread takes.
constexpr uint32_t kParam = 0xC0546700u;
constexpr int kSlots = 256;
constexpr int kSlotSize = 1536;
constexpr uint32_t kMaxPayload = 1472;

// A tail shorter than four bytes is dropped: 20 bytes give five words, 22 give five as well.
std::vector<uint32_t> words(const std::string& bytes)
{
    std::vector<uint32_t> w(bytes.size() / 4);
    std::memcpy(w.data(), bytes.data(), w.size() * 4);
    return w;
}

}  // namespace

FakeEthc::FakeEthc(std::string socketPath, std::string memoryPath)
    : memory_(std::move(memoryPath)),
      server_(std::move(socketPath), SOCK_SEQPACKET, [this](const UnixServer& server) { run(server); })
{
}

void FakeEthc::run(const UnixServer& server)
{
    std::vector<int> clients;
    for (;;) {
        std::vector<pollfd> fds = {{server.fd(), POLLIN, 0}};
        for (int c : clients) {
            fds.push_back({c, POLLIN, 0});
        }
        if (server.wait(fds, -1) < 0) {
            break;
        }
        if ((fds[0].revents & POLLIN) != 0) {
            const int client = ::accept4(server.fd(), nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                clients.push_back(client);
            }
        }
        // fds is a snapshot, so erasing from clients leaves its indices intact, and a client
        // accepted above is first polled in the next round.
        for (size_t i = 1; i < fds.size(); ++i) {
            if (fds[i].revents == 0) {
                continue;
            }
            char message[512];
            const ssize_t n = ::recv(fds[i].fd, message, sizeof message, 0);
            if (n <= 0) {
                ::close(fds[i].fd);
                clients.erase(std::find(clients.begin(), clients.end(), fds[i].fd));
                continue;
            }
            // A shorter message is not stored but is still answered below.
            if (n >= 4) {
                stREQUEST_t request;
                std::memcpy(&request.request, message, 4);
                request.bytes.assign(message + 4, static_cast<size_t>(n - 4));
                std::lock_guard<std::mutex> lock(mutex_);
                requests_.push_back(request);
                // The ring's offset in the memory file sits at byte 72 of this request; filling
                // starts over at slot 0.
                if (request.request == kParam && request.bytes.size() == 84) {
                    std::memcpy(&ring_, request.bytes.data() + 72, 4);
                    position_ = 0;
                }
                // The size check guarantees the five words that loopBack indexes without checking.
                if (request.request == 0 && request.bytes.size() == 20) {
                    loopBack(words(request.bytes));
                }
            }
            // Sent after the request is stored and its packets are written, so a client holding
            // the answer can rely on both.
            const uint8_t answer = 0;
            (void)::send(fds[i].fd, &answer, 1, MSG_NOSIGNAL);
        }
    }
    for (int c : clients) {
        ::close(c);
    }
}

// Called with the lock held: a loop-back record's bytes cut into packets of the ring.
void FakeEthc::loopBack(const std::vector<uint32_t>& record)
{
    const uint32_t kind = record[1] & 0xFFF00000u;
    if ((kind != 0x82300000u && kind != 0x84300000u) || ring_ == 0) {
        return;
    }
    const int mem = ::open(memory_.c_str(), O_RDWR | O_CLOEXEC);
    if (mem < 0) {
        return;
    }
    std::string data(record[3], '\0');
    // Word 2 is the offset and word 3 the byte count; a short read puts nothing into the ring.
    // 3000 bytes become packets of 1472, 1472 and 56.
    if (::pread(mem, data.data(), data.size(), record[2]) == static_cast<ssize_t>(data.size())) {
        for (size_t at = 0; at < data.size(); at += kMaxPayload) {
            const uint32_t length = static_cast<uint32_t>(std::min<size_t>(kMaxPayload, data.size() - at));
            // Slot 2 starts 3072 bytes into the ring; after slot 255 the position wraps and old
            // packets are overwritten.
            const off_t slot = static_cast<off_t>(ring_) + static_cast<off_t>(position_) * kSlotSize;
            (void)::pwrite(mem, data.data() + at, length, slot + 32);
            (void)::pwrite(mem, &length, 4, slot + 20);
            position_ = (position_ + 1) % kSlots;
            ++packets_;
        }
    }
    ::close(mem);
}

std::vector<FakeEthc::stREQUEST_t> FakeEthc::requests() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return requests_;
}

// Takes no lock itself: requests() does, and the mutex is not recursive.
std::vector<std::vector<uint32_t>> FakeEthc::records() const
{
    std::vector<std::vector<uint32_t>> out;
    for (const auto& r : requests()) {
        if (r.request == 0) {
            out.push_back(words(r.bytes));
        }
    }
    return out;
}

// Ring offset, position and packet count stay as they are.
void FakeEthc::clear()
{
    std::lock_guard<std::mutex> lock(mutex_);
    requests_.clear();
}

int FakeEthc::packets() const
{
    std::lock_guard<std::mutex> lock(mutex_);
    return packets_;
}

}  // namespace am::testkit
