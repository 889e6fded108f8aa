// The serial port's device and its reader and writer. Both live on one thread, the port's, so all port I/O runs there.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>

class QSocketNotifier;

// The serial device: a tty opened read-write at 9600 baud, 8N1, raw. Exclusive use is an advisory
// lock on the open device, which the kernel drops with the descriptor on every way out of the
// process (a signal, a crash, kill -9 included), so a restarted service opens the same device; it
// writes no lock file anywhere.
class ClSerialDevice : public QObject {
    Q_OBJECT
public:
    // Error codes of errorOccurred, as the serial-port library numbers them.
    enum eERROR_t { NoError = 0, WriteError = 7, ReadError = 8 };

    explicit ClSerialDevice(QString path);
    ~ClSerialDevice() override;
    ClSerialDevice(const ClSerialDevice&) = delete;
    ClSerialDevice& operator=(const ClSerialDevice&) = delete;

    // False (with the reason in errorText()) when the device cannot be opened, set up or taken.
    bool open();
    void close();
    bool isOpen() const { return m_fd >= 0; }
    bool isReadable() const { return isOpen(); }
    bool isWritable() const { return isOpen(); }
    const QString& portName() const { return m_path; }
    const QString& errorText() const { return m_error; }

    // Drops what the device holds for reading.
    void clearInput();
    QByteArray readAll();
    // Queues all of data; what the device does not take at once goes out when it is ready.
    qint64 write(const QByteArray& data);

signals:
    void readyRead();
    void bytesWritten(qint64 n);
    void errorOccurred(int error);

private:
    void flush();
    void fail(int error);

    QString m_path;
    QString m_error;
    int m_fd = -1;
    QSocketNotifier* m_pReadNotifier = nullptr;   // children of this object
    QSocketNotifier* m_pWriteNotifier = nullptr;
    QByteArray m_pending;  // bytes written but not yet taken by the device
};

// Opens the device at `path` and drops what it already holds. Null (after "failed to open: %s") when it cannot.
ClSerialDevice* setPort(const char* name, const QString& path);

class ClSerialRead : public QObject {
    Q_OBJECT
public:
    // name: the logical port name that travels with every chunk ("ttyUSI1").
    explicit ClSerialRead(QString name) : m_strName(std::move(name)) {}
    ~ClSerialRead() override = default;
    bool setPort(ClSerialDevice* port);

signals:
    void sigReceiveData(QByteArray arr, QString path);

public slots:
    void slotRead();
    void slotPortError(int error);

private:
    ClSerialDevice* m_pPort = nullptr;  // not owned
    QString m_strName;
};

class ClSerialWrite : public QObject {
    Q_OBJECT
public:
    ClSerialWrite() = default;
    ~ClSerialWrite() override = default;
    bool setPort(ClSerialDevice* port);

public slots:
    void slotBytesWritten(qint64 n);
    void slotPortError(int error);
    void slotWrite(QByteArray data);

private:
    ClSerialDevice* m_pPort = nullptr;  // child of this object
};
