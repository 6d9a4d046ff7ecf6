// Lines of a stream: whatever sizes the source hands its bytes in, the same
// lines come out; a line beyond the limit, or an endless one, stops the
// reading after a bounded number of bytes; a failing source is told from an end.
#include "files/LineReader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {
// Hands out text in pieces of at most 'piece' bytes, then fails if asked to.
TLineReader::TSource pieces(const QByteArray& text, qint64 piece, bool failAtEnd = false)
{
    auto at = std::make_shared<qsizetype>(0);
    return [text, piece, failAtEnd, at](char* data, qint64 size) -> qint64 {
        const qint64 n = std::min({size, piece, static_cast<qint64>(text.size() - *at)});
        if (n == 0)
            return failAtEnd ? -1 : 0;
        std::memcpy(data, text.constData() + *at, static_cast<std::size_t>(n));
        *at += n;
        return n;
    };
}

// "line:a" for each result, in order, up to the first that ends the reading.
std::vector<std::string> results(TLineReader& reader)
{
    std::vector<std::string> out;
    for (int guard = 0; guard < 100; ++guard) {
        QByteArray line;
        switch (reader.next(line)) {
        case TLineReader::TStatus::line: out.push_back("line:" + line.toStdString()); break;
        case TLineReader::TStatus::cutLine: out.push_back("cut:" + line.toStdString()); break;
        case TLineReader::TStatus::end: out.push_back("end"); return out;
        case TLineReader::TStatus::tooLong: out.push_back("tooLong"); return out;
        case TLineReader::TStatus::failed: out.push_back("failed"); return out;
        }
    }
    return out;
}
} // namespace

TEST(LineReader, TheSameLinesWhateverThePieces)
{
    const struct {
        const char* what;
        QByteArray text;
        qsizetype max;
        bool failAtEnd;
        std::vector<std::string> expected;
    } cases[] = {
        {"two lines", "ab\ncd\n", 10, false, {"line:ab", "line:cd", "end"}},
        {"a last line with no end", "ab\ncd", 10, false, {"line:ab", "cut:cd", "end"}},
        {"nothing", "", 10, false, {"end"}},
        {"blank lines", "\n\n", 10, false, {"line:", "line:", "end"}},
        {"a CR before the LF is kept", "ab\r\n", 10, false, {"line:ab\r", "end"}},
        {"a line of exactly the limit", "abcde\nf\n", 5, false, {"line:abcde", "line:f", "end"}},
        {"one byte over the limit", "ab\nabcdef\nx\n", 5, false, {"line:ab", "tooLong"}},
        {"over the limit with no end", "abcdefgh", 5, false, {"tooLong"}},
        {"the source fails", "ab\ncd", 10, true, {"line:ab", "failed"}},
    };
    for (const auto& c : cases) {
        for (const qint64 piece : {qint64{1}, qint64{2}, qint64{3}, qint64{1} << 20}) {
            SCOPED_TRACE(std::string(c.what) + ", pieces of " + std::to_string(piece));
            TLineReader reader(pieces(c.text, piece, c.failAtEnd), c.max);
            EXPECT_EQ(results(reader), c.expected);
        }
    }
}

// An endless source without a line end (what /dev/zero or a hole in a sparse
// file gives) is given up after the limit and one read more.
TEST(LineReader, AnEndlessLineIsGivenUpAfterABoundedRead)
{
    qint64 asked = 0;
    TLineReader reader(
        [&asked](char* data, qint64 size) {
            std::memset(data, 0, static_cast<std::size_t>(size));
            asked += size;
            return size;
        },
        16 * 1024);
    QByteArray line;
    EXPECT_EQ(reader.next(line), TLineReader::TStatus::tooLong);
    EXPECT_TRUE(line.isEmpty());
    EXPECT_EQ(reader.next(line), TLineReader::TStatus::tooLong) << "nothing follows a line that was given up";
    EXPECT_LE(asked, 64 * 1024);
}
