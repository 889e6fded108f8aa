// Sysfs GPIO ports: one port with direction, edge and active level, and a set of outputs written together.
#pragma once

#include <list>

typedef enum { GPIO_DIR_IN = 0, GPIO_DIR_OUT = 1, GPIO_DIR_NOT_GIVEN = 2 } eGPIO_DIR;
typedef enum {
    GPIO_EDGE_NONE = 0,
    GPIO_EDGE_FALLING = 1,
    GPIO_EDGE_RISING = 2,
    GPIO_EDGE_BOTH = 3,
    GPIO_EDGE_NOT_GIVEN = 4
} eGPIO_EDGE;
typedef enum { GPIO_LEVEL_LOW = 0, GPIO_LEVEL_HIGH = 1, GPIO_LEVEL_NOT_GIVEN = 2 } eGPIO_LEVEL;

// The file operations on one port number; every one opens its file, writes or reads once and
// closes it. Results: 0 or more for success, -1 for failure.
class AbstGpioCore {
public:
    virtual ~AbstGpioCore() = default;
    virtual int setGpioParam() = 0;
    virtual int exportGpio(int port);
    virtual int unexportGpio(int port);
    virtual int setGpioDir(int port, eGPIO_DIR direction);
    virtual int setGpioEdge(int port, eGPIO_EDGE edge);
    virtual int setGpioActLvl(int port, eGPIO_LEVEL level);
    virtual int setGpioValue(int port, eGPIO_LEVEL level);
    virtual int getGpioValue(int port, eGPIO_LEVEL* level);
};

// One port; it is exported only for the length of each operation.
class ClGpioCore : public AbstGpioCore {
public:
    ClGpioCore(int port, eGPIO_DIR direction, eGPIO_EDGE edge, eGPIO_LEVEL activeLevel);
    ~ClGpioCore() override;  // leaves the port as it is

    int setGpioParam() override;
    int exportGpio(int port) override;
    int unexportGpio(int port) override;
    virtual bool isExported();
    virtual int getPort();

    int operator<<(eGPIO_LEVEL level);
    // Reads the level into level; 0, or -1 when it could not be read (level then unchanged).
    int operator>>(eGPIO_LEVEL& level);

private:
    // Step 2 of every operation: export unless this object has the port exported already.
    void exportForOperation();

    bool m_bExported = false;
    int m_iPort;
    eGPIO_EDGE m_eEdge;
    eGPIO_DIR m_eDir;
    eGPIO_LEVEL m_eActLvl;
};

// Output ports driven to one level together.
class ClGpioMultiOutput : public AbstGpioCore {
public:
    explicit ClGpioMultiOutput(const std::list<int>& ports);
    ~ClGpioMultiOutput() override;

    int setGpioParam() override;
    int setGpioValues(eGPIO_LEVEL level);

private:
    std::list<int> m_ports;
};
