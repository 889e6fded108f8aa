// Screen media: a page of 36 tiles through the thumbnail provider against decoding the 36 full pictures, and the list of a medium of 100 folders of 99 pictures against a plain recursive directory read.
#include "ClQmlApplicationEngine.h"
#include "ImageProvider.h"
#include "dcfmedia_layout.h"
#include "screen_pictures.h"

#include "sandbox_root.h"

#include <benchmark/benchmark.h>

#include <QDirIterator>
#include <QGuiApplication>
#include <QImage>

#include <cstdio>
#include <memory>
#include <string>

namespace {

// Times four ways of reading the same sandboxed media with Google Benchmark. media() builds the Qt
// application and the files on its first call, and the other functions share that one set. Each
// benchmark calls it before its timed loop, so the setup stays out of the figures. The counters
// report how many tiles or files a pass handled, so that times are compared for equal work.
constexpr int kPage = 36;

// A camera picture: a decodable 1920 x 1080 JPEG with an APP1 holding a 160 x 120 thumbnail.
std::string cameraPicture()
{
    const std::string full = screen_pictures::colouredJpeg(40, 120, 200, 1920, 1080);
    screen_pictures::stExifPicture_t exif;
    exif.width = 1920;
    exif.height = 1080;
    exif.thumbnail = screen_pictures::colouredJpeg(200, 120, 40);
    const std::string header = screen_pictures::exifPicture(exif);
    // End of the APP1 segment: 2 bytes of SOI, 2 of marker, then the big-endian length, which
    // counts its own two bytes. Length bytes 0x12 0x34 give 4660, so app1 is 4664 and the next
    // line copies 4662 bytes from offset 2. The casts keep bytes from 0x80 up from turning
    // negative.
    const std::size_t app1 = 2 + 2 + ((static_cast<unsigned char>(header[4]) << 8) | static_cast<unsigned char>(header[5]));
    return full.substr(0, 2) + header.substr(2, app1 - 2) + full.substr(2);
}

// The sandbox with the SD card mounted, a page of camera pictures and a medium of 100 x 99 files.
struct stMedia_t {
    stMedia_t()
    {
        sandbox = std::make_unique<am::testkit::SandboxRoot>();
        sandbox->writeFile("/proc/mounts", "zodofs /run/sd zodofs rw,relatime 0 0\n/dev/sda1 /run/usb vfat rw,relatime 0 0\n");
        const std::string picture = cameraPicture();
        for (int n = 1; n <= kPage; ++n) {
            char path[64];
            std::snprintf(path, sizeof(path), "/run/usb/DCIM/100_ZUVO/IMAG%04d.JPG", n);
            sandbox->writeFile(path, picture);
            page << QString::fromLatin1(path);
        }
        std::vector<std::string> folders;
        // Folders 100 to 199 with numbers 1 to 99 each, 9900 pictures in all.
        for (int folder = 100; folder < 200; ++folder) {
            folders.push_back(std::to_string(folder) + "_ZUVO=1-99");
        }
        std::string error;
        dcfmedia::layOut("/run/sd", folders, &error);
        dcim = QString::fromStdString(sandbox->hostPath("/run/sd/DCIM"));
    }
    std::unique_ptr<am::testkit::SandboxRoot> sandbox;
    QStringList page;  // device paths
    QString dcim;      // the SD card's DCIM folder here
};

stMedia_t& media()
{
    // QGuiApplication keeps references to argc and argv, so they must live as long as it does. The
    // platform is chosen before the constructor reads it, and "minimal" needs no display.
    static int argc = 1;
    static char name[] = "screen_media_benchmark";
    static char* argv[] = {name, nullptr};
    static QGuiApplication* app = [] {
        qputenv("QT_QPA_PLATFORM", "minimal");
        return new QGuiApplication(argc, argv);
    }();
    (void)app;
    static stMedia_t made;
    return made;
}

void BM_PageThroughThumbnailProvider(benchmark::State& state)
{
    ImageProviderThumbnail provider;
    const QStringList& page = media().page;
    for (auto _ : state) {
        for (const QString& path : page) {
            QSize size;
            benchmark::DoNotOptimize(provider.requestPixmap(path, &size, QSize(94, 69)));
        }
    }
    state.counters["tiles"] = kPage;
}

void BM_PageOfFullPicturesWithQImage(benchmark::State& state)
{
    QStringList files;
    // The provider takes device paths, but QImage opens files directly and needs their places on
    // the host.
    for (const QString& path : media().page) {
        files << QString::fromStdString(media().sandbox->hostPath(path.toStdString()));
    }
    for (auto _ : state) {
        for (const QString& file : files) {
            QImage image;
            benchmark::DoNotOptimize(image.load(file));
        }
    }
    state.counters["tiles"] = kPage;
}

void BM_ListOfHundredFolders(benchmark::State& state)
{
    // Called for its effect alone: it mounts and fills the card before the timing starts.
    media();
    int count = 0;
    for (auto _ : state) {
        count = ClQmlApplicationEngine::fileList(QStringLiteral("SDimage"), 0).size();
    }
    state.counters["files"] = count;
}

void BM_PlainRecursiveRead(benchmark::State& state)
{
    const QString dcim = media().dcim;
    int count = 0;
    for (auto _ : state) {
        // Reset in each pass, so the counter shows the files of one read and not the sum over the
        // passes.
        count = 0;
        QDirIterator it(dcim, QDir::Files, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            it.next();
            ++count;
        }
    }
    state.counters["files"] = count;
}

}  // namespace

BENCHMARK(BM_PageThroughThumbnailProvider)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageOfFullPicturesWithQImage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ListOfHundredFolders)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainRecursiveRead)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
