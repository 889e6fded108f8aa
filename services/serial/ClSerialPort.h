// The serial port's reader and writer. Both live on one thread, the port's, so all port I/O runs there.
#pragma once

#include <QByteArray>
#include <QObject>
#include <QSerialPort>
#include <QString>

// Opens the device at `path` read-write at 9600 baud, 8N1, and drops what it already holds.
// Null (after "failed to open: %s") when it cannot.
QSerialPort* setPort(const char* name, const QString& path);

class ClSerialRead : public QObject {
    Q_OBJECT
public:
    // name: the logical port name that travels with every chunk ("ttyUSI1").
    explicit ClSerialRead(QString name) : m_strName(std::move(name)) {}
    ~ClSerialRead() override = default;
    bool setPort(QSerialPort* port);

signals:
    void sigReceiveData(QByteArray arr, QString path);

public slots:
    void slotRead();
    void slotPortError(QSerialPort::SerialPortError error);

private:
    QSerialPort* m_pPort = nullptr;  // not owned
    QString m_strName;
};

class ClSerialWrite : public QObject {
    Q_OBJECT
public:
    ClSerialWrite() = default;
    ~ClSerialWrite() override = default;
    bool setPort(QSerialPort* port);

public slots:
    void slotBytesWritten(qint64 n);
    void slotPortError(QSerialPort::SerialPortError error);
    void slotWrite(QByteArray data);

private:
    QSerialPort* m_pPort = nullptr;  // child of this object
};
