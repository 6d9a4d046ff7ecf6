/*
 * Decodes and encodes JPEG with libjpeg into and from QImage, turning every failure into a null
 * result and a readable reason. Each public method zero-allocates a job struct on the heap holding
 * libjpeg's state, the error manager and the buffers, then runs a plain routine that sets a jump
 * point before any libjpeg call. Fatal errors and corrupt-data warnings longjmp back there, where
 * the routine destroys libjpeg's state and frees its buffer. The caller copies the result out and
 * frees whatever the job still holds.
 */
#include "panel/widgets/JpegImage.h"

#include <QFile>

#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <jpeglib.h>

// libjpeg reports fatal errors through error_exit, which must not return.
// We leave with longjmp back to the setjmp in the plain C-style routines
// below; those keep every piece of state in one heap block reached through a
// pointer and hold no C++ object with a destructor, so the jump skips nothing.
namespace {

// 64 Mi pixels, about 192 MiB as RGB.
constexpr unsigned long long maxPixels = 64ull * 1024 * 1024;

// pub must stay first: libjpeg hands back a pointer to it, which onError casts to the whole
// ErrorManager.
struct ErrorManager {
    jpeg_error_mgr pub;
    std::jmp_buf jump;
    char message[JMSG_LENGTH_MAX];
    bool failed;
};

extern "C" void onError(j_common_ptr cinfo)
{
    auto* err = reinterpret_cast<ErrorManager*>(cinfo->err);
    (*cinfo->err->format_message)(cinfo, err->message);
    err->failed = true;
    std::longjmp(err->jump, 1);
}

// Warnings (level -1) mean corrupt data: treat them as fatal so a damaged
// picture is reported instead of being shown half grey. Trace messages are dropped.
extern "C" void onMessage(j_common_ptr cinfo, int level)
{
    // Levels 0 and above are trace output and are ignored.
    if (level < 0)
        onError(cinfo);
}

void installErrorManager(ErrorManager* err)
{
    // jpeg_std_error fills every default handler first; only exit and message handling are
    // replaced.
    jpeg_std_error(&err->pub);
    err->pub.error_exit = onError;
    err->pub.emit_message = onMessage;
    err->message[0] = '\0';
    err->failed = false;
}

struct DecodeJob {
    jpeg_decompress_struct cinfo;
    ErrorManager err;
    const unsigned char* input;
    unsigned long inputSize;
    unsigned char* pixels; // malloc'ed, RGB888 rows of `stride` bytes
    int width;
    int height;
    int stride;
};

// Returns true on success; on failure job->err.message says why.
bool runDecode(DecodeJob* job)
{
    job->cinfo.err = &job->err.pub;
    installErrorManager(&job->err);
    // setjmp returns non-zero after onError jumps back. job->pixels lives in the heap block, not
    // in a local, so its value here is the one last stored.
    if (setjmp(job->err.jump)) {
        jpeg_destroy_decompress(&job->cinfo);
        std::free(job->pixels);
        job->pixels = nullptr;
        return false;
    }
    jpeg_create_decompress(&job->cinfo);
    jpeg_mem_src(&job->cinfo, job->input, job->inputSize);
    // TRUE makes libjpeg treat a stream with no image as an error.
    jpeg_read_header(&job->cinfo, TRUE);
    // A damaged or hostile header may claim a picture of gigabytes.
    if (static_cast<unsigned long long>(job->cinfo.image_width) * job->cinfo.image_height > maxPixels) {
        std::snprintf(job->err.message, sizeof job->err.message, "picture too large (%ux%u)",
                      static_cast<unsigned>(job->cinfo.image_width), static_cast<unsigned>(job->cinfo.image_height));
        jpeg_destroy_decompress(&job->cinfo);
        return false;
    }
    // RGB output gives three bytes per pixel, matching the stride below.
    job->cinfo.out_color_space = JCS_RGB;
    jpeg_start_decompress(&job->cinfo);
    job->width = static_cast<int>(job->cinfo.output_width);
    job->height = static_cast<int>(job->cinfo.output_height);
    // Rows are packed with no padding: width 5 gives stride 15.
    job->stride = job->width * 3;
    job->pixels = static_cast<unsigned char*>(std::malloc(static_cast<size_t>(job->stride) * job->height));
    if (!job->pixels) {
        std::snprintf(job->err.message, sizeof job->err.message, "out of memory for a %dx%d picture",
                      job->width, job->height);
        jpeg_destroy_decompress(&job->cinfo);
        return false;
    }
    while (job->cinfo.output_scanline < job->cinfo.output_height) {
        JSAMPROW row = job->pixels + static_cast<size_t>(job->cinfo.output_scanline) * job->stride;
        jpeg_read_scanlines(&job->cinfo, &row, 1);
    }
    jpeg_finish_decompress(&job->cinfo);
    jpeg_destroy_decompress(&job->cinfo);
    return true;
}

struct EncodeJob {
    jpeg_compress_struct cinfo;
    ErrorManager err;
    const unsigned char* pixels; // RGB888 rows of `stride` bytes
    int width;
    int height;
    int stride;
    int quality;
    unsigned char* output; // allocated by libjpeg's memory destination
    unsigned long outputSize;
};

bool runEncode(EncodeJob* job)
{
    job->cinfo.err = &job->err.pub;
    installErrorManager(&job->err);
    if (setjmp(job->err.jump)) {
        jpeg_destroy_compress(&job->cinfo);
        std::free(job->output);
        job->output = nullptr;
        return false;
    }
    jpeg_create_compress(&job->cinfo);
    // libjpeg allocates the output buffer and grows it as needed; it is released with free after
    // the job.
    jpeg_mem_dest(&job->cinfo, &job->output, &job->outputSize);
    job->cinfo.image_width = static_cast<JDIMENSION>(job->width);
    job->cinfo.image_height = static_cast<JDIMENSION>(job->height);
    job->cinfo.input_components = 3;
    job->cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&job->cinfo);
    // TRUE keeps the quantisation tables within baseline JPEG limits.
    jpeg_set_quality(&job->cinfo, job->quality, TRUE);
    jpeg_start_compress(&job->cinfo, TRUE);
    while (job->cinfo.next_scanline < job->cinfo.image_height) {
        // libjpeg's row type is non-const, but compression only reads the rows.
        auto row = const_cast<JSAMPROW>(job->pixels + static_cast<size_t>(job->cinfo.next_scanline) * job->stride);
        jpeg_write_scanlines(&job->cinfo, &row, 1);
    }
    jpeg_finish_compress(&job->cinfo);
    jpeg_destroy_compress(&job->cinfo);
    return true;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

} // namespace

QImage TJpegImage::decode(const QByteArray& bytes, QString* error)
{
    if (bytes.isEmpty()) {
        setError(error, QStringLiteral("empty JPEG data"));
        return {};
    }
    // calloc zeroes the job, so pixels is null and freeing it is harmless if decoding fails before
    // allocating.
    auto* job = static_cast<DecodeJob*>(std::calloc(1, sizeof(DecodeJob)));
    if (!job) {
        setError(error, QStringLiteral("out of memory"));
        return {};
    }
    job->input = reinterpret_cast<const unsigned char*>(bytes.constData());
    job->inputSize = static_cast<unsigned long>(bytes.size());
    QImage result;
    if (runDecode(job)) {
        // Rows are copied one by one because QImage pads each scan line to four bytes: a width of
        // 5 packs 15 bytes but the line holds 16.
        result = QImage(job->width, job->height, QImage::Format_RGB888);
        if (result.isNull()) {
            setError(error, QStringLiteral("out of memory for a %1x%2 picture").arg(job->width).arg(job->height));
        } else {
            for (int y = 0; y < job->height; ++y)
                std::memcpy(result.scanLine(y), job->pixels + static_cast<size_t>(y) * job->stride,
                            static_cast<size_t>(job->stride));
            // Success clears any earlier error text in the caller's string.
            setError(error, QString());
        }
    } else {
        setError(error, QStringLiteral("invalid JPEG data: %1").arg(QString::fromLocal8Bit(job->err.message)));
    }
    // Freed on every path; a null pointer is a no-op for free.
    std::free(job->pixels);
    std::free(job);
    return result;
}

QImage TJpegImage::load(const QString& path, QString* error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        setError(error, QStringLiteral("cannot open %1: %2").arg(path, file.errorString()));
        return {};
    }
    QString why;
    QImage image = decode(file.readAll(), &why);
    // Only decode failures get the path prefixed; an open failure already names it.
    if (image.isNull())
        why = QStringLiteral("%1: %2").arg(path, why);
    setError(error, why);
    return image;
}

QByteArray TJpegImage::encode(const QImage& image, int quality, QString* error)
{
    if (image.isNull()) {
        setError(error, QStringLiteral("no image to encode"));
        return {};
    }
    // Any input format becomes RGB888; bytesPerLine keeps the row padding, so the stride may
    // exceed width times three.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    auto* job = static_cast<EncodeJob*>(std::calloc(1, sizeof(EncodeJob)));
    if (!job) {
        setError(error, QStringLiteral("out of memory"));
        return {};
    }
    job->pixels = rgb.constBits();
    job->width = rgb.width();
    job->height = rgb.height();
    job->stride = static_cast<int>(rgb.bytesPerLine());
    // Quality is clamped: 0 becomes 1 and 150 becomes 100.
    job->quality = qBound(1, quality, 100);
    QByteArray bytes;
    if (runEncode(job)) {
        // The bytes are copied into the QByteArray, so libjpeg's buffer can be freed right after.
        bytes = QByteArray(reinterpret_cast<const char*>(job->output), static_cast<qsizetype>(job->outputSize));
        setError(error, QString());
    } else {
        setError(error, QStringLiteral("JPEG encoding failed: %1").arg(QString::fromLocal8Bit(job->err.message)));
    }
    std::free(job->output);
    std::free(job);
    return bytes;
}
