// The serial port's reader and writer.
#include "ClSerialPort.h"

#include "am_log.h"

QSerialPort* setPort(const char* name, const QString& path)
{
    // A pty is not enumerated as a serial port: the device is opened by its path.
    auto* port = new QSerialPort();
    port->setPortName(path);
    if (!port->open(QIODevice::ReadWrite) || !port->setBaudRate(QSerialPort::Baud9600, QSerialPort::AllDirections)) {
        LOG_DEBUG("failed to open: %s", name);
        delete port;
        return nullptr;
    }
    // What arrived while the port was closed would have been lost on a UART.
    port->clear(QSerialPort::Input);
    return port;
}

bool ClSerialRead::setPort(QSerialPort* port)
{
    if (port == nullptr) {
        return false;
    }
    m_pPort = port;
    if (!port->isReadable()) {
        LOG_DEBUG("failed to open(R): %s", qUtf8Printable(m_strName));
        delete port;
        m_pPort = nullptr;
        return false;
    }
    connect(port, &QSerialPort::readyRead, this, &ClSerialRead::slotRead, Qt::QueuedConnection);
    connect(port, &QSerialPort::errorOccurred, this, &ClSerialRead::slotPortError);
    return true;
}

void ClSerialRead::slotRead()
{
    if (m_pPort == nullptr || (sender() != nullptr && sender() != m_pPort)) {
        return;
    }
    const QByteArray data = m_pPort->readAll();
    if (data.isEmpty()) {
        return;
    }
    LOG_DEBUG("slotRead(): %s", data.constData());
    emit sigReceiveData(data, m_strName);
}

void ClSerialRead::slotPortError(QSerialPort::SerialPortError error)
{
    LOG_DEBUG("err: %d", static_cast<int>(error));
}

bool ClSerialWrite::setPort(QSerialPort* port)
{
    if (port == nullptr) {
        LOG_DEBUG("failed to open serialPort(W): NULL");
        return false;
    }
    m_pPort = port;
    if (port->parent() != this) {
        port->setParent(this);
    }
    if (!port->isWritable()) {
        LOG_DEBUG("failed to open(W): %s", qUtf8Printable(port->portName()));
        delete port;
        m_pPort = nullptr;
        return false;
    }
    connect(port, &QSerialPort::bytesWritten, this, &ClSerialWrite::slotBytesWritten, Qt::QueuedConnection);
    connect(port, &QSerialPort::errorOccurred, this, &ClSerialWrite::slotPortError);
    return true;
}

void ClSerialWrite::slotBytesWritten(qint64 n)
{
    LOG_DEBUG("%d Bytes written", static_cast<int>(n));
}

void ClSerialWrite::slotPortError(QSerialPort::SerialPortError error)
{
    LOG_DEBUG("err: %d", static_cast<int>(error));
}

void ClSerialWrite::slotWrite(QByteArray data)
{
    if (m_pPort == nullptr) {
        LOG_ERROR("serial port is NULL");
        return;
    }
    if (!m_pPort->isOpen()) {
        LOG_ERROR("serial port closed");
        return;
    }
    if (!m_pPort->isWritable()) {
        LOG_ERROR("serial port is not writable");
        return;
    }
    if (m_pPort->portName().isNull()) {
        LOG_ERROR("serial port name is NULL");
        return;
    }
    LOG_DEBUG("writeData[%s]: %s", qUtf8Printable(m_pPort->portName()), data.constData());
    m_pPort->write(data);
}
