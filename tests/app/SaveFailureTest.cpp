// Every file the window writes, on a disk that fails: the parameter file,
// the settings file at close, the traffic monitor's text, the trend CSV and
// PNG, a session recording. Each over an old file, which must stay byte for
// byte with nothing left beside it, and each failure told in words.
#include "app/ErrorReport.h"
#include "app/Form1.h"
#include "diag/SessionRecorder.h"
#include "diag/TrafficLog.h"
#include "diag/TrendBuffer.h"
#include "diag/widgets/TrendView.h"
#include "files/StorageFaults.h"
#include "link/FrameBus.h"
#include "params/ParameterFile.h"

#include "common/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <cerrno>
#include <functional>

namespace {
using TStep = TAtomicFile::TStep;

// Readable as a settings file too, so the window takes it in before it writes.
const QByteArray oldBytes = QByteArrayLiteral("[RS232]\r\nPorta=/dev/ttyUSB1\r\n; kept byte for byte\r\n");

const TFrameEvent pollRequest{1000, TFrameKind::sent, TFraming::rtu, {0x01, 0x03, 0x7D, 0x65, 0x00, 0x32, 0xCC, 0x6C}};

struct TWriter {
    const char* name;
    const char* file;
    QStringList says; // each must stand in the message
    // Runs the save as the window does; returns what the user is told, empty when nothing.
    std::function<QString(const QString& path)> save;
};
} // namespace

TEST(SaveFailure, EveryWriterOfTheWindowKeepsTheOldFileAndSaysWhy)
{
    TTrafficLog traffic;
    traffic.append(pollRequest);
    TTrendBuffer trends;
    TTrendView view(trends);
    view.show();
    QStringList trendMessages;
    QObject::connect(&view, &TTrendView::failed, [&](const QString& m) { trendMessages.append(m); });

    const TWriter writers[] = {
        {"Arquivo / Salvar", "site.par",
         {"Não foi possível gravar o arquivo site.par: disco cheio. Nenhum arquivo foi alterado."},
         [](const QString& path) {
             TParameterFile::TCopy copy{};
             copy.fill(0x1234);
             const TAtomicFile::TError error = TParameterFile::save(path, copy);
             return error.failed() ? TParameterFile::saveFailure(path, error) : QString();
         }},
        {"settings at Sair", "R47Series.ini", {"R47Series.ini: disco cheio"},
         [](const QString& path) {
             QStringList shown;
             ErrorReport::setSink([&](const QString& m) { shown.append(m); });
             TLinkOptions options;
             options.mode = TLinkMode::Tcp;
             options.settingsPath = path;
             {
                 TForm1 form(options);
                 form.show();
                 form.close();
             }
             ErrorReport::setSink({});
             return shown.join(u'\n');
         }},
        {"Salvar como texto", "trafego.txt", {"disco cheio"}, // the monitor puts the name before it
         [&](const QString& path) {
             QString error;
             return traffic.saveText(path, TTrafficLog::TFilter::all, &error) ? QString() : error;
         }},
        {"Exportar CSV", "tendencias.csv", {"tendencias.csv: disco cheio"},
         [&](const QString& path) {
             trendMessages.clear();
             view.writeCsv(path);
             return trendMessages.join(u'\n');
         }},
        {"Exportar PNG", "tendencias.png", {"tendencias.png: disco cheio"},
         [&](const QString& path) {
             trendMessages.clear();
             view.writePng(path);
             return trendMessages.join(u'\n');
         }},
        {"Gravar sessão", "sessao.r47s", {"sessao.r47s", "disco cheio"},
         [](const QString& path) {
             TFrameBus bus;
             TSessionRecorder recorder(bus);
             QString stopped;
             recorder.onFailed = [&](const QString& m) { stopped = m; };
             TSessionFile::THeader header;
             header.program = QStringLiteral("test");
             if (const QString error = recorder.start(path, header); !error.isEmpty())
                 return error;
             bus.publish(pollRequest);
             recorder.stop();
             return stopped;
         }},
    };
    // The full disk as a write meets it, and as only the sync reports it (the
    // data a write took into the cache finds no room when it goes to the disk).
    for (const TStep step : {TStep::write, TStep::sync}) {
        for (const TWriter& w : writers) {
            SCOPED_TRACE(std::string(w.name) + " failing at " + TAtomicFile::stepName(step));
            QTemporaryDir dir;
            const QString path = dir.filePath(QString::fromLatin1(w.file));
            {
                QFile old(path);
                ASSERT_TRUE(old.open(QIODevice::WriteOnly));
                ASSERT_EQ(old.write(oldBytes), oldBytes.size());
            }
            TStorageFaults faults(step, ENOSPC);

            const QString message = w.save(path);
            EXPECT_GE(faults.failed(), 1);
            for (const QString& part : w.says)
                EXPECT_TRUE(message.contains(part)) << message.toStdString();
            EXPECT_EQ(readFile(path), oldBytes);
            EXPECT_EQ(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                      QStringList{QString::fromLatin1(w.file)});
        }
    }
}
