#include "modbus/SerialPortList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// A USB adapter is offered by its stable name under by-id, with its kernel
// name beside it; ports without one keep their kernel name; stable names come first.
TEST(SerialPortList, StableNamesComeFirstWithTheKernelNameBeside)
{
    QTemporaryDir root;
    ASSERT_TRUE(root.isValid());
    QDir dir(root.path());
    ASSERT_TRUE(dir.mkpath("dev") && dir.mkpath("by-id"));
    for (const char* device : {"dev/ttyS0", "dev/ttyUSB0", "dev/ttyUSB1", "dev/ttyACM0"}) {
        QFile f(dir.filePath(device));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    ASSERT_TRUE(QFile::link("../dev/ttyUSB1", dir.filePath("by-id/usb-Maker_RS485_A1-if00-port0")));
    ASSERT_TRUE(QFile::link("../dev/ttyACM0", dir.filePath("by-id/usb-Maker_Modem_B2-if00")));
    ASSERT_TRUE(QFile::link("../dev/gone", dir.filePath("by-id/usb-Unplugged-if00"))); // dangling

    const std::vector<TSerialPortFound> found = {
        {dir.filePath("dev/ttyUSB1"), "ttyUSB1", "RS485 adapter"},
        {dir.filePath("dev/ttyS0"), "ttyS0", ""},
        {dir.filePath("dev/ttyACM0"), "ttyACM0", ""},
        {dir.filePath("dev/ttyUSB0"), "ttyUSB0", "no stable name"},
    };
    const auto entries = TSerialPortList::entries(found, dir.filePath("by-id"));
    const std::vector<TSerialPortEntry> expected = {
        {dir.filePath("by-id/usb-Maker_Modem_B2-if00"), "usb-Maker_Modem_B2-if00 (ttyACM0)",
         dir.filePath("dev/ttyACM0")},
        {dir.filePath("by-id/usb-Maker_RS485_A1-if00-port0"), "usb-Maker_RS485_A1-if00-port0 (ttyUSB1 - RS485 adapter)",
         dir.filePath("dev/ttyUSB1")},
        {"ttyS0", "ttyS0", dir.filePath("dev/ttyS0")},
        {"ttyUSB0", "ttyUSB0 - no stable name", dir.filePath("dev/ttyUSB0")},
    };
    ASSERT_EQ(entries.size(), expected.size());
    for (std::size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(entries[i].port, expected[i].port) << i;
        EXPECT_EQ(entries[i].shown, expected[i].shown) << i;
        EXPECT_EQ(entries[i].toolTip, expected[i].toolTip) << i;
    }
    // No by-id folder at all (no USB adapter plugged in): kernel names only.
    const auto plain = TSerialPortList::entries(found, dir.filePath("missing"));
    ASSERT_EQ(plain.size(), 4u);
    EXPECT_EQ(plain[0].port, "ttyACM0");
}
