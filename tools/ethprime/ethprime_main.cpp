// Ethernet-controller initialiser ethprime: microcode images, MAC address and parameter block to the driver.
#include "am_path.h"
#include "am_regular_file.h"
#include "ethc.h"
#include "ethprime_profile.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr const char* kProfile = "/usr/share/setting/profile.json";
constexpr const char* kImages[3] = {"/root/ethc_hm_core.bin", "/root/ethc_mh_core.bin", "/root/ethc_pk_core.bin"};
constexpr uint16_t kQueues[14] = {64, 64, 64, 64, 64, 450, 64, 64, 64, 150, 64, 64, 64, 64};

// Reads a whole file into 32-bit words. An open, size, read or close failure makes it return
// false, and a read shorter than the file's size counts as a failure.
bool loadImage(const char* name, std::vector<uint32_t>& words)
{
    const int fd = am::openRegularFile(am::devicePath(name));
    if (fd < 0) {
        return false;
    }
    struct stat st {};
    bool ok = ::fstat(fd, &st) == 0;
    if (ok) {
        // Rounds up to whole words and fills them with zeros first: a 10-byte file takes 3 words,
        // and its last two bytes stay 0.
        words.assign((static_cast<size_t>(st.st_size) + 3) / 4, 0);
        ok = ::read(fd, words.data(), static_cast<size_t>(st.st_size)) == st.st_size;
    }
    if (::close(fd) != 0) {
        ok = false;
    }
    return ok;
}

}  // namespace

int main()
{
    // Opened before anything is loaded, so without a controller the program ends at once.
    const int fd = Ethc_open();
    if (fd < 0) {
        std::printf("%s:%d\n", "main", 118);
        return -1;
    }
    stETHC_PARAM_t param{};
    std::memcpy(param.queue, kQueues, sizeof kQueues);
    for (uint32_t& b : param.buffer) {
        b = 1520;
    }
    param.value = 8192;
    // The ring takes 256 * 1536 / 4 = 98304 words, all zero at first; the first word then receives
    // the slot count.
    std::unique_ptr<uint32_t[]> ring(new uint32_t[ETHC_RING_SLOTS * ETHC_RING_SLOT_SIZE / 4]());
    ring[0] = ETHC_RING_SLOTS;
    param.ring = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(ring.get()));

    std::string error;
    std::string text;
    bool haveMac = false;
    // A profile that is missing or unusable does not stop the start-up; it only leaves a reason in
    // error and leads to the fallback address.
    if (!am::readSettingsFileJoined(am::devicePath(kProfile), &text)) {
        error = "Can't open profile";
    } else {
        haveMac = ethprime::macFromProfile(text, param.mac, error);
    }
    if (!haveMac) {
        // macFromProfile may have stored some bytes before it failed, so they are wiped before the
        // fallback fills the address.
        std::memset(param.mac, 0, sizeof param.mac);
        ethprime::fallbackMac(param.mac);
        std::printf("[%s:%d] %s\n", "main", 185, error.c_str());
    }

    // Declared outside the loop because the parameter block holds the addresses of their data,
    // which must stay valid until the ioctl returns.
    std::vector<uint32_t> images[3];
    bool loaded = true;
    for (int i = 0; i < 3; ++i) {
        // The call stands left of && so that every image is tried even after one has failed.
        loaded = loadImage(kImages[i], images[i]) && loaded;
    }
    // The block is sent only with all three images loaded; if one is absent the driver gets no
    // PARAM request, and so no MAC address either.
    if (!loaded) {
        std::printf("[%s:%d] ETHC_CTL_PROC_NG\n", "main", 202);
    } else {
        param.image_addr1 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(images[0].data()));
        // Sizes are passed in 32-bit words, not bytes.
        param.image_words1 = static_cast<uint32_t>(images[0].size());
        param.image_addr2 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(images[1].data()));
        param.image_words2 = static_cast<uint32_t>(images[1].size());
        param.image_addr3 = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(images[2].data()));
        param.image_words3 = static_cast<uint32_t>(images[2].size());
        (void)Ethc_ioctl(fd, ETHC_IOC_PARAM, &param);
    }
    Ethc_close(fd);
    return 0;
}
