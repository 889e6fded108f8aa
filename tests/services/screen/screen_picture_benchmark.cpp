// Screen model picture check: checkPictureSize on a camera EXIF picture and on a JFIF picture, beside a plain read of the same first 64 KiB.
#include "ClScreenMsgProc.h"
#include "screen_pictures.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// Pictures of a few megabytes, as a camera writes them, in a folder of their own.
struct stPictureFiles_t {
    stPictureFiles_t()
    {
        // mkdtemp replaces the X characters in place, so the template has to be a writable array
        // and not a string literal. If it fails, the pictures go straight into /tmp.
        char dir[] = "/tmp/am-picture-bench-XXXXXX";
        folder = mkdtemp(dir) != nullptr ? dir : "/tmp";
        screen_pictures::stExifPicture_t exif;
        // 3 << 20 is 3145728 bytes of scan data, far more than the 64 KiB that the plain read
        // takes.
        exif.scanBytes = 3 << 20;
        screen_pictures::stJfifPicture_t jfif;
        jfif.width = 4000;
        jfif.height = 3000;
        jfif.scanBytes = 3 << 20;
        write(exifPath(), screen_pictures::exifPicture(exif));
        write(jfifPath(), screen_pictures::jfifPicture(jfif));
    }
    ~stPictureFiles_t()
    {
        std::remove(exifPath().c_str());
        std::remove(jfifPath().c_str());
        // The folder goes last, because std::remove deletes a directory only when it is empty.
        std::remove(folder.c_str());
    }
    static void write(const std::string& path, const std::string& bytes)
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before a benchmark opens it.
        std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
    }
    std::string exifPath() const { return folder + "/IMAG0001.JPG"; }
    std::string jfifPath() const { return folder + "/IMAG0002.JPG"; }
    std::string folder;
};

// The pictures are written on the first call and removed at program exit. Each benchmark calls
// this before its loop, so writing them is never timed.
const stPictureFiles_t& files()
{
    static const stPictureFiles_t made;
    return made;
}

void BM_CheckPictureSize(benchmark::State& state, bool exif)
{
    const QString path = QString::fromStdString(exif ? files().exifPath() : files().jfifPath());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ClScreenMsgProc::checkPictureSize(path));
    }
}

void BM_PlainRead64KiB(benchmark::State& state, bool exif)
{
    const QString path = QString::fromStdString(exif ? files().exifPath() : files().jfifPath());
    for (auto _ : state) {
        // The file is opened anew in each pass, so the baseline includes opening and closing.
        QFile file(path);
        file.open(QIODevice::ReadOnly);
        benchmark::DoNotOptimize(file.read(64 * 1024));
    }
}

void BM_ReadExifThumbnail(benchmark::State& state)
{
    const QString path = QString::fromStdString(files().exifPath());
    for (auto _ : state) {
        benchmark::DoNotOptimize(ClScreenMsgProc::readExifThumbnail(path));
    }
}

}  // namespace

BENCHMARK_CAPTURE(BM_CheckPictureSize, exif, true);
BENCHMARK_CAPTURE(BM_PlainRead64KiB, exif, true);
BENCHMARK_CAPTURE(BM_CheckPictureSize, jfif, false);
BENCHMARK_CAPTURE(BM_PlainRead64KiB, jfif, false);
BENCHMARK(BM_ReadExifThumbnail);

BENCHMARK_MAIN();
