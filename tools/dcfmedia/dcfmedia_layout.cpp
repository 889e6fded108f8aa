// DCF media layouts: lays out the DCIM tree of a medium in the sandbox from short item texts.
#include "dcfmedia_layout.h"

#include "am_path.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <ftw.h>
#include <sys/stat.h>
#include <unistd.h>

namespace dcfmedia {
namespace {

// Returns false so that callers can report and leave in one statement; error may be null when the
// caller wants no text.
bool fail(std::string* error, const std::string& text)
{
    if (error != nullptr) {
        *error = text;
    }
    return false;
}

// Creates each folder on the way down: "/a/b/c" makes "/a", then "/a/b", then "/a/b/c". The search
// starts at 1 to pass over the leading slash.
bool makePath(const std::string& path, std::string* error)
{
    for (size_t slash = path.find('/', 1);; slash = path.find('/', slash + 1)) {
        const std::string part = path.substr(0, slash);
        // An existing folder is no error, because several items may share their parents.
        if (::mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) {
            return fail(error, "cannot create " + part + ": " + std::strerror(errno));
        }
        // Without a further slash, part was the whole path, so the last folder is done.
        if (slash == std::string::npos) {
            return true;
        }
    }
}

// A 64 x 48 JFIF picture of one colour: what "pic:" stills and "clip:" thumbnails hold.
const unsigned char kPicture[] = {
    0xff, 0xd8, 0xff, 0xe0, 0x00, 0x10, 0x4a, 0x46, 0x49, 0x46, 0x00, 0x01, 0x01, 0x00, 0x00, 0x01,
    0x00, 0x01, 0x00, 0x00, 0xff, 0xdb, 0x00, 0x43, 0x00, 0x06, 0x04, 0x05, 0x06, 0x05, 0x04, 0x06,
    0x06, 0x05, 0x06, 0x07, 0x07, 0x06, 0x08, 0x0a, 0x10, 0x0a, 0x0a, 0x09, 0x09, 0x0a, 0x14, 0x0e,
    0x0f, 0x0c, 0x10, 0x17, 0x14, 0x18, 0x18, 0x17, 0x14, 0x16, 0x16, 0x1a, 0x1d, 0x25, 0x1f, 0x1a,
    0x1b, 0x23, 0x1c, 0x16, 0x16, 0x20, 0x2c, 0x20, 0x23, 0x26, 0x27, 0x29, 0x2a, 0x29, 0x19, 0x1f,
    0x2d, 0x30, 0x2d, 0x28, 0x30, 0x25, 0x28, 0x29, 0x28, 0xff, 0xdb, 0x00, 0x43, 0x01, 0x07, 0x07,
    0x07, 0x0a, 0x08, 0x0a, 0x13, 0x0a, 0x0a, 0x13, 0x28, 0x1a, 0x16, 0x1a, 0x28, 0x28, 0x28, 0x28,
    0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28,
    0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28,
    0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0x28, 0xff, 0xc0,
    0x00, 0x11, 0x08, 0x00, 0x30, 0x00, 0x40, 0x03, 0x01, 0x22, 0x00, 0x02, 0x11, 0x01, 0x03, 0x11,
    0x01, 0xff, 0xc4, 0x00, 0x15, 0x00, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x06, 0xff, 0xc4, 0x00, 0x14, 0x10, 0x01, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xc4,
    0x00, 0x16, 0x01, 0x01, 0x01, 0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x05, 0x06, 0xff, 0xc4, 0x00, 0x14, 0x11, 0x01, 0x00, 0x00, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xff, 0xda, 0x00, 0x0c,
    0x03, 0x01, 0x00, 0x02, 0x11, 0x03, 0x11, 0x00, 0x3f, 0x00, 0x92, 0x01, 0xaa, 0x47, 0x00, 0x00,
    0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x07, 0xff, 0xd9
};

// O_NOFOLLOW makes the open fail when the name itself is a symbolic link, for instance one laid
// out by an earlier "link:" item.
bool makeFile(const std::string& path, std::string* error, const std::string& content = std::string())
{
    // An empty file leaves what a file of the name holds already.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (content.empty() ? 0 : O_TRUNC), 0644);
    if (fd < 0) {
        return fail(error, "cannot create " + path + ": " + std::strerror(errno));
    }
    size_t done = 0;
    // write may take less than it was offered, so the rest is offered again. Empty content skips
    // the loop.
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.data() + done, content.size() - done);
        if (n <= 0) {
            // The text is taken before close, which may change errno.
            const std::string reason = std::strerror(errno);
            ::close(fd);
            return fail(error, "cannot write " + path + ": " + reason);
        }
        done += static_cast<size_t>(n);
    }
    ::close(fd);
    return true;
}

std::string picture()
{
    // The length is given explicitly because the picture contains zero bytes, at which a plain C
    // string would end.
    return std::string(reinterpret_cast<const char*>(kPicture), sizeof kPicture);
}

// "7" or "3-12" into its first and last number, 1 to 9999.
bool parseRange(const std::string& text, int* first, int* last)
{
    int a = 0;
    int b = 0;
    // Catches anything after the number: "3-12x" converts three fields instead of two, then fails
    // the second form as well, because there the "-" lands in tail.
    char tail = 0;
    if (std::sscanf(text.c_str(), "%d-%d%c", &a, &b, &tail) == 2) {
    } else if (std::sscanf(text.c_str(), "%d%c", &a, &tail) == 1) {
        b = a;
    } else {
        return false;
    }
    // sscanf also accepts blanks and a plus sign, so the characters are checked separately. "0",
    // "12-3" and "5-10000" fail on the bounds.
    if (text.find_first_not_of("0123456789-") != std::string::npos || a < 1 || b > 9999 || a > b) {
        return false;
    }
    *first = a;
    *last = b;
    return true;
}

// Makes one file for each number from first to last, all with the same content. form must hold
// exactly one integer conversion: "IMAG%04d.JPG" with 7 gives IMAG0007.JPG. The first failure
// stops the run and leaves the files made so far.
bool makeNumbered(const std::string& folder, const char* form, int first, int last, std::string* error,
                  const std::string& content = std::string())
{
    char name[32];
    for (int n = first; n <= last; ++n) {
        std::snprintf(name, sizeof name, form, n);
        if (!makeFile(folder + "/" + name, error, content)) {
            return false;
        }
    }
    return true;
}

// Reads a comma-separated list and creates its entries in order. "1-3,mov:5,NOTE.TXT" gives
// IMAG0001.JPG to IMAG0003.JPG, MOV_0005.MP4 and NOTE.TXT, all empty. The folder must exist
// already, and entries made before a bad one stay.
bool layOutFiles(const std::string& folder, const std::string& list, std::string* error)
{
    size_t start = 0;
    // The "<=" lets an empty list or a trailing comma produce one empty entry, which is then
    // refused as a file name.
    while (start <= list.size()) {
        const size_t comma = list.find(',', start);
        const std::string entry = list.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        // Past the last comma start becomes size + 1, the only value that ends the loop.
        start = comma == std::string::npos ? list.size() + 1 : comma + 1;
        int first = 0;
        int last = 0;
        bool ok = true;
        // Uses up the whole four-digit number range with empty stills.
        if (entry == "full") {
            ok = makeNumbered(folder, "IMAG%04d.JPG", 1, 9999, error);
        } else if (entry.rfind("mov:", 0) == 0) {
            if (!parseRange(entry.substr(4), &first, &last)) {
                return fail(error, "not a number range: \"" + entry + "\"");
            }
            ok = makeNumbered(folder, "MOV_%04d.MP4", first, last, error);
        } else if (entry.rfind("pic:", 0) == 0) {
            if (!parseRange(entry.substr(4), &first, &last)) {
                return fail(error, "not a number range: \"" + entry + "\"");
            }
            ok = makeNumbered(folder, "IMAG%04d.JPG", first, last, error, picture());
        } else if (entry.rfind("clip:", 0) == 0) {
            if (!parseRange(entry.substr(5), &first, &last)) {
                return fail(error, "not a number range: \"" + entry + "\"");
            }
            // A movie as the camera leaves it: the stream file and its thumbnail picture.
            ok = makeNumbered(folder, "MOV_%04d.MP4", first, last, error, std::string(4096, '\0')) &&
                 makeNumbered(folder, "MOV_%04d.THM", first, last, error, picture());
        } else if (!entry.empty() && entry.find_first_not_of("0123456789-") == std::string::npos) {
            if (!parseRange(entry, &first, &last)) {
                return fail(error, "not a number range: \"" + entry + "\"");
            }
            ok = makeNumbered(folder, "IMAG%04d.JPG", first, last, error);
        } else if (entry.empty() || entry.find('/') != std::string::npos || entry == "." || entry == "..") {
            return fail(error, "not a file name: \"" + entry + "\"");
        } else {
            ok = makeFile(folder + "/" + entry, error);
        }
        if (!ok) {
            return false;
        }
    }
    return true;
}

// A path below DCIM that stays there.
bool validRelative(const std::string& path)
{
    if (path.empty() || path[0] == '/') {
        return false;
    }
    // Looks at each part between slashes. Empty parts are refused too, which rules out "a//b" and
    // a trailing slash as well as "..".
    size_t start = 0;
    while (start <= path.size()) {
        const size_t slash = path.find('/', start);
        const std::string part = path.substr(start, slash == std::string::npos ? std::string::npos : slash - start);
        if (part.empty() || part == "." || part == "..") {
            return false;
        }
        start = slash == std::string::npos ? path.size() + 1 : slash + 1;
    }
    return true;
}

std::string parentOf(const std::string& path)
{
    // Callers pass a path below DCIM, so there is always a slash to cut at.
    return path.substr(0, path.rfind('/'));
}

// Visitor for nftw. remove takes files, links and empty folders; its nonzero result on failure
// stops the walk and becomes the result of nftw.
int removeEntry(const char* path, const struct stat*, int, struct FTW*)
{
    return ::remove(path);
}

}  // namespace

// Carries out the items in order and stops at the first failure without undoing earlier ones.
// "100MEDIA=1-2" makes a folder with two stills, "file:A/B.TXT" an empty file and "link:A=/x" a
// symbolic link, all below DCIM and with missing parents created.
bool layOut(const std::string& medium, const std::vector<std::string>& items, std::string* error)
{
    const std::string dcim = am::devicePath(medium + "/DCIM");
    // Without items not even DCIM is created, which leaves a medium that has no such folder.
    if (!items.empty() && !makePath(dcim, error)) {
        return false;
    }
    for (const std::string& item : items) {
        if (item.rfind("link:", 0) == 0) {
            const size_t eq = item.find('=');
            // The first "=" splits the item, so the target may contain further ones but the link's
            // path cannot.
            const std::string path = item.substr(5, eq == std::string::npos ? std::string::npos : eq - 5);
            if (eq == std::string::npos || !validRelative(path)) {
                return fail(error, "not a link item: \"" + item + "\"");
            }
            const std::string at = dcim + "/" + path;
            if (!makePath(parentOf(at), error)) {
                return false;
            }
            // The target is stored as written and need not exist; only the place of the link is
            // checked. An existing entry at that place makes the call fail.
            if (::symlink(item.substr(eq + 1).c_str(), at.c_str()) != 0) {
                return fail(error, "cannot link " + at + ": " + std::strerror(errno));
            }
        } else if (item.rfind("file:", 0) == 0) {
            // Everything after the prefix is the path, an "=" included.
            const std::string path = item.substr(5);
            if (!validRelative(path)) {
                return fail(error, "not a file item: \"" + item + "\"");
            }
            const std::string at = dcim + "/" + path;
            if (!makePath(parentOf(at), error) || !makeFile(at, error)) {
                return false;
            }
        } else {
            const size_t eq = item.find('=');
            // Without "=" eq is npos and substr yields the whole item, so "100MEDIA" makes just an
            // empty folder. "100MEDIA=" makes the folder too, but then fails on its empty list.
            const std::string folder = item.substr(0, eq);
            if (!validRelative(folder)) {
                return fail(error, "not a folder item: \"" + item + "\"");
            }
            const std::string at = dcim + "/" + folder;
            if (!makePath(at, error)) {
                return false;
            }
            if (eq != std::string::npos && !layOutFiles(at, item.substr(eq + 1), error)) {
                return false;
            }
        }
    }
    return true;
}

// Removes the DCIM tree that layOut builds; the medium's own folder stays.
bool clear(const std::string& medium, std::string* error)
{
    const std::string dcim = am::devicePath(medium + "/DCIM");
    struct stat st;
    // lstat also finds a DCIM that is a dangling link. When nothing is found there is nothing to
    // remove, which counts as success.
    if (::lstat(dcim.c_str(), &st) != 0) {
        return true;
    }
    // FTW_DEPTH visits the contents before their folder, since remove needs folders to be empty.
    // FTW_PHYS keeps the walk from following links, so a linked target outside the tree is left
    // alone and only the link goes.
    if (::nftw(dcim.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS) != 0) {
        return fail(error, "cannot remove " + dcim + ": " + std::strerror(errno));
    }
    return true;
}

}  // namespace dcfmedia
