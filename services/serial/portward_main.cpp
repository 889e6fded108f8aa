// Entry point of the serial service portward: the shell, the parser thread and the port opened once the settings are ready.
#include "ClCommandParser.h"
#include "ClSerialPort.h"
#include "am_log.h"
#include "am_path.h"
#include "portward.h"
#include "requestLife.h"
#include "serviceShell.h"

#include <QThread>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr const char* kPortName = "ttyUSI1";
constexpr const char* kPortDevice = "/dev/ttyUSI1";

ClCommandParser* g_pParser = nullptr;
// This start replaces a running portward (a restart by hand); read before the start check.
bool g_bReplacesTwin = false;

// Test seam: shorter answer and notification waits ("AM_PORTWARD_WAITS_MS=answer,notice").
void readWaitDurations()
{
    const char* text = std::getenv("AM_PORTWARD_WAITS_MS");
    int answerMs = 0;
    int noticeMs = 0;
    if (text != nullptr && std::sscanf(text, "%d,%d", &answerMs, &noticeMs) == 2 && answerMs > 0 && noticeMs > 0) {
        ClCommandParser::setTimeouts(answerMs, noticeMs);
    }
}

// Runs on the parser thread. The port is opened once; a later announcement only refreshed the settings.
void openPort()
{
    static bool opened = false;
    if (opened) {
        return;
    }
    opened = true;
    LOG_DEBUG("Open port");
    // Reader and writer share one thread, so every use of the port object runs there.
    auto* portThread = new QThread();
    portThread->setObjectName(QStringLiteral("serial port"));
    auto* reader = new ClSerialRead(QString::fromLatin1(kPortName));
    auto* writer = new ClSerialWrite();
    ClSerialDevice* port = setPort(kPortName, QString::fromStdString(am::devicePath(kPortDevice)));
    if (port == nullptr) {
        LOG_ERROR("Failed to open SerialPort: %s", kPortName);
    }
    if (!reader->setPort(port)) {
        port = nullptr;
    }
    writer->setPort(port);
    reader->moveToThread(portThread);
    writer->moveToThread(portThread);
    QObject::connect(portThread, &QThread::finished, reader, &QObject::deleteLater);
    QObject::connect(portThread, &QThread::finished, writer, &QObject::deleteLater);
    QObject::connect(reader, &ClSerialRead::sigReceiveData, g_pParser,
                     [](QByteArray data, QString path) { g_pParser->slotSerialReceiveData(data, path); },
                     Qt::QueuedConnection);
    QObject::connect(g_pParser, &ClCommandParser::sigSerialResponseCommand, writer, &ClSerialWrite::slotWrite);
    // The stop waits until the frames handed to the writer are written.
    QObject::connect(g_pParser, &ClCommandParser::sigSerialResponseCommand, g_pParser,
                     [](const QByteArray&) { am::request_life::replyHandedOn(); }, Qt::DirectConnection);
    QObject::connect(g_pParser, &ClCommandParser::sigSerialResponseCommand, writer,
                     [](const QByteArray&) { am::request_life::replyWritten(); });
    portThread->start(QThread::InheritPriority);
}

int send(apps_service::AbstService* service, int id, const std::string& text)
{
    static_cast<apps_service::portward*>(service)->sendCommand(id, text.c_str());
    return 0;
}

void prepare(ClSubMainThread& worker)
{
    // Lines that the line's input repeats are written once a run.
    startLogRuns();
    readWaitDurations();
    auto* parserThread = new QThread();
    parserThread->setObjectName(QStringLiteral("serial parser"));
    g_pParser = ClCommandParser::getInstance();
    g_pParser->moveToThread(parserThread);
    QObject::connect(g_pParser, &ClCommandParser::sigReadyOK, g_pParser, openPort, Qt::QueuedConnection);
    // A restart by hand: the hub that served the one replaced runs and announces itself at its next
    // turn; the line is heard at once, its frames wait for that. At the device's start the line
    // listens once the hub has started, as before.
    g_pParser->setHubRunning([] { return g_bReplacesTwin && am::request_life::hubRuns(); });
    if (g_bReplacesTwin) {
        QMetaObject::invokeMethod(g_pParser, openPort, Qt::QueuedConnection);
    }
    QObject::connect(parserThread, &QThread::finished, g_pParser, &QObject::deleteLater);
    QObject::connect(parserThread, &QThread::started, g_pParser, &ClCommandParser::initialize);
    QObject::connect(g_pParser, &ClCommandParser::sigReceiveCommand, &worker,
                     static_cast<void (ClSubMainThread::*)(int, QByteArray)>(&ClSubMainThread::slotCommand),
                     Qt::DirectConnection);
    parserThread->start(QThread::InheritPriority);
}

}  // namespace

int main(int argc, char** argv)
{
    static stSERVICE_PROGRAM_t program = serviceProgram<apps_service::portward>("portward", "Serial service begin");
    program.prepare = prepare;
    program.beforeApplication = [] { g_bReplacesTwin = am::request_life::programRuns("portward"); };
    program.send = send;
    return runServiceProgram(argc, argv, program);
}
