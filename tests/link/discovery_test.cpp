/*
 * Checks how CUsbLink numbers, filters, identifies and opens printers, using two sources of
 * interfaces. DiscoveryTest builds a sysfs and device tree in a temporary folder and points the
 * system enumerator at it through environment variables. FixedDiscoveryTest swaps in an enumerator
 * whose entries the test writes itself, with a scripted device to open. In both, a test first
 * arranges the interfaces, then calls OpenUsbByVendor with an instance number and inspects the
 * result and the link's identity fields. The environment and the current enumerator are
 * process-wide, so these tests cannot run side by side in one process.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>

#include "link/usb_link.h"
#include "models/models.h"
#include "platform/enumerator.h"
#include "platform/text.h"
#include "support/scripted_device.h"
#include "support/test_support.h"

namespace halvex {
namespace {

namespace fs = std::filesystem;
using test::FilesIn;
using test::PseudoTerminal;
using test::ScopedEnv;
using test::TempFolder;
using test::WriteFile;

// Only a description: nothing reaches the disk until FakeUsbTree::Add gets it. The setters return
// the object itself so that a test can chain the few values that differ from a valid printer.
struct FakePrinter {
    // An empty regular file, no entry at all, or a symbolic link to a pseudo-terminal.
    enum Node { kPlainFile, kNoNode, kTerminal };
    int lp = 0;
    uint16_t vid = 0xE4A7;
    uint16_t pid = 0x0101;
    std::string serial;  // empty: no serial attribute
    std::string authorized = "1";
    // 07 is the USB class code for printers; 03, used by one test, is the one for human interface
    // devices.
    std::string interfaceClass = "07";
    Node node = kPlainFile;
    std::string terminal;  // kTerminal: the slave the node points at

    FakePrinter(int number, std::string serialText = "") : lp(number), serial(std::move(serialText)) {}
    FakePrinter& Vid(uint16_t v) {
        vid = v;
        return *this;
    }
    FakePrinter& Pid(uint16_t p) {
        pid = p;
        return *this;
    }
    FakePrinter& Authorized(std::string a) {
        authorized = std::move(a);
        return *this;
    }
    FakePrinter& Class(std::string c) {
        interfaceClass = std::move(c);
        return *this;
    }
    FakePrinter& NodeKind(Node n) {
        node = n;
        return *this;
    }
    // Sets the node kind along with the target, as the link would have nowhere to point if only
    // one were given.
    FakePrinter& Terminal(std::string t) {
        node = kTerminal;
        terminal = std::move(t);
        return *this;
    }
};

// A sysfs and /dev look-alike: <root>/sys/class/usbmisc/lpN/device points at the interface
// folder, whose parent is the USB device with its attributes; <root>/dev/usb/lpN is the node.
class FakeUsbTree {
public:
    // Creates the class folder up front, so a tree without printers is an existing but empty
    // listing; a missing folder is a separate test.
    explicit FakeUsbTree(const fs::path& root) : m_root(root) {
        fs::create_directories(Sys() / "class/usbmisc");
        fs::create_directories(Dev() / "usb");
    }
    fs::path Sys() const { return m_root / "sys"; }
    fs::path Dev() const { return m_root / "dev"; }
    std::string NodePath(int lp) const { return (Dev() / "usb" / ("lp" + std::to_string(lp))).string(); }

    // A number can be added again only after its class entry is removed, because creating a
    // symbolic link that already exists throws.
    void Add(const FakePrinter& p) {
        std::string bus = BusPath(p.lp);
        fs::path device = Sys() / "devices/pci0000:00/0000:00:14.0/usb1" / bus;
        fs::path iface = device / (bus + ":1.0");
        fs::create_directories(iface);
        // Written as sysfs does, four lower-case hex digits and a newline: 0x0101 becomes 0101,
        // with its leading zero kept.
        WriteFile((device / "idVendor").string(), Format("%04x\n", p.vid));
        WriteFile((device / "idProduct").string(), Format("%04x\n", p.pid));
        WriteFile((device / "authorized").string(), p.authorized + "\n");
        // Without a serial the attribute file is absent, not empty.
        if (!p.serial.empty()) WriteFile((device / "serial").string(), p.serial + "\n");
        WriteFile((iface / "bInterfaceClass").string(), p.interfaceClass + "\n");
        fs::path cls = Sys() / "class/usbmisc" / ("lp" + std::to_string(p.lp));
        fs::create_directories(cls);
        fs::create_symlink(iface, cls / "device");
        if (p.node == FakePrinter::kPlainFile) WriteFile(NodePath(p.lp), "");
        if (p.node == FakePrinter::kTerminal) fs::create_symlink(p.terminal, NodePath(p.lp));
    }
    // Gives each number its own device folder: 0 becomes 1-1.4 and 10 becomes 1-11.4.
    static std::string BusPath(int lp) { return "1-" + std::to_string(lp + 1) + ".4"; }

private:
    fs::path m_root;
};

// Swaps the process-wide enumerator for the lifetime of the object. It keeps only a pointer, so
// the enumerator passed in must outlive it.
class ScopedEnumerator {
public:
    explicit ScopedEnumerator(DeviceEnumerator* e) : m_previous(SetCurrentEnumerator(e)) {}
    // The system enumerator is restored by passing null, the same value DiscoveryTest uses to
    // select it, instead of its address.
    ~ScopedEnumerator() { SetCurrentEnumerator(m_previous == &SystemEnumerator() ? nullptr : m_previous); }

private:
    DeviceEnumerator* m_previous;
};

// Member order matters: the tree needs the folder, and the variables need the tree. The link comes
// last and so is destroyed first, while folder and settings still exist.
class DiscoveryTest : public ::testing::Test {
protected:
    // The lock file's name derives from the device path. The fixture names the lock folder but
    // does not create it, so finding the file also shows that opening made the folder.
    std::string LockFileFor(const std::string& path) const {
        return (m_dir.Path() / "lock" / LockFileName(MutexNameForPath(path))).string();
    }

    TempFolder m_dir;
    FakeUsbTree m_tree{m_dir.Path()};
    ScopedEnv m_sys{"HALVEX_SYSFS_ROOT", m_tree.Sys().string()};
    ScopedEnv m_dev{"HALVEX_DEV_ROOT", m_tree.Dev().string()};
    ScopedEnv m_lock{"HALVEX_LOCK_DIR", m_dir / "lock"};
    ScopedEnumerator m_system{nullptr};
    CUsbLink m_link;
};

TEST_F(DiscoveryTest, OnePrinterIsInstanceOneOnly) {
    m_tree.Add(FakePrinter(0, "ABC123").Pid(0x0101));
    ASSERT_EQ(m_link.OpenUsbByVendor(1), kOk);
    EXPECT_TRUE(m_link.IsOpen());
    EXPECT_EQ(m_link.m_szSymbolicLink, m_tree.NodePath(0));
    EXPECT_EQ(m_link.m_szInstanceId, "USB\\VID_E4A7&PID_0101\\ABC123");
    EXPECT_EQ(m_link.m_dwLinked, 1u);
    EXPECT_EQ(m_link.m_dwInstIndex, 1u);
    EXPECT_EQ(m_link.m_dwEnumMode, 0x402u);
    // Vendor id in the upper 16 bits, product id in the lower.
    EXPECT_EQ(m_link.m_dwVidPid, 0xE4A70101u);
    EXPECT_EQ(m_link.m_szVIDPID, "VID_E4A7&PID_0101");
    // Fatal because the value is used as a record index next, and an unknown model would be -1.
    ASSERT_GE(m_link.m_dwModelSN, 0);
    EXPECT_EQ(GetModelRecord(m_link.m_dwModelSN).usbId, 0xE4A70101u);
    EXPECT_EQ(m_link.m_bMutexEnabled, 1);
    EXPECT_NE(m_link.m_hMutexRW, nullptr);
    EXPECT_TRUE(fs::exists(LockFileFor(m_link.m_szSymbolicLink)));

    // Asking for an instance that does not exist also closes the link opened before and clears its
    // linked flag.
    EXPECT_EQ(m_link.OpenUsbByVendor(2), kErrDeviceNotConnected);
    EXPECT_FALSE(m_link.IsOpen());
    EXPECT_EQ(m_link.m_dwLinked, 0u);
    EXPECT_EQ(m_link.OpenUsbByVendor(1), kOk);  // numbered afresh on every call
}

// An inactive interface keeps its number: instance 1 is refused and lp1 remains instance 2 instead
// of moving up.
TEST_F(DiscoveryTest, InactiveInterfaceIsCountedButRefused) {
    struct Case {
        const char* what;
        FakePrinter inactive;
    };
    const Case cases[] = {
        {"not authorized", FakePrinter(0, "A").Authorized("0")},
        {"no device node", FakePrinter(0, "A").NodeKind(FakePrinter::kNoNode)},
    };
    for (const Case& c : cases) {
        // Each case gets its own tree, and the inner variables override the fixture's until the
        // end of the pass.
        TempFolder dir;
        FakeUsbTree tree(dir.Path());
        ScopedEnv sys("HALVEX_SYSFS_ROOT", tree.Sys().string());
        ScopedEnv dev("HALVEX_DEV_ROOT", tree.Dev().string());
        tree.Add(c.inactive);
        tree.Add(FakePrinter(1, "B"));
        CUsbLink link;
        EXPECT_EQ(link.OpenUsbByVendor(1), kErrDeviceNotConnected) << c.what;
        EXPECT_FALSE(link.IsOpen()) << c.what;
        EXPECT_EQ(link.OpenUsbByVendor(2), kOk) << c.what;
        EXPECT_EQ(link.m_szSymbolicLink, tree.NodePath(1)) << c.what;
    }
}

TEST_F(DiscoveryTest, ProductIdInNoRowGivesModelMinusOne) {
    // Guards the premise: if a model with this product id were ever added, the test would need
    // another id.
    ASSERT_EQ(FindModelByUsbId(0xE4A77777), -1);
    m_tree.Add(FakePrinter(0, "X").Pid(0x7777));
    EXPECT_EQ(m_link.OpenUsbByVendor(1), kOk);
    EXPECT_EQ(m_link.m_dwModelSN, -1);
    EXPECT_EQ(m_link.m_dwVidPid, 0xE4A77777u);
    EXPECT_EQ(m_link.m_szVIDPID, "VID_E4A7&PID_7777");
}

// Unlike an inactive interface, one of another vendor takes no number, so lp1 is instance 1 and
// there is no instance 2.
TEST_F(DiscoveryTest, PrinterOfAnotherVendorIsSkipped) {
    m_tree.Add(FakePrinter(0, "OTHER").Vid(0x04B8).Pid(0x0101));
    m_tree.Add(FakePrinter(1, "OURS"));
    EXPECT_EQ(m_link.OpenUsbByVendor(1), kOk);
    EXPECT_EQ(m_link.m_szSymbolicLink, m_tree.NodePath(1));
    EXPECT_EQ(m_link.OpenUsbByVendor(2), kErrDeviceNotConnected);
}

// Vendor and product ids match here, so the interface class alone excludes lp0, and it takes no
// number either.
TEST_F(DiscoveryTest, InterfaceOfAnotherClassIsSkipped) {
    m_tree.Add(FakePrinter(0, "HID").Class("03"));
    m_tree.Add(FakePrinter(1, "PRN"));
    EXPECT_EQ(m_link.OpenUsbByVendor(1), kOk);
    EXPECT_EQ(m_link.m_szInstanceId, "USB\\VID_E4A7&PID_0101\\PRN");
    EXPECT_EQ(m_link.OpenUsbByVendor(2), kErrDeviceNotConnected);
}

// Added in reverse, and sorted as text lp10 would precede lp2, so only a numeric order makes lp2
// the first instance.
TEST_F(DiscoveryTest, NumericOrderOfTheNodes) {
    m_tree.Add(FakePrinter(10, "TEN"));
    m_tree.Add(FakePrinter(2, "TWO"));
    ASSERT_EQ(m_link.OpenUsbByVendor(1), kOk);
    EXPECT_EQ(m_link.m_szInstanceId, "USB\\VID_E4A7&PID_0101\\TWO");
    ASSERT_EQ(m_link.OpenUsbByVendor(2), kOk);
    EXPECT_EQ(m_link.m_szInstanceId, "USB\\VID_E4A7&PID_0101\\TEN");
    EXPECT_EQ(m_link.m_szSymbolicLink, m_tree.NodePath(10));
}

// The device folder's name, 1-1.4 here, stands in for the missing serial as the last part of the
// instance id.
TEST_F(DiscoveryTest, NoSerialGivesTheBusPath) {
    m_tree.Add(FakePrinter(0).Pid(0x0101));
    ASSERT_EQ(m_link.OpenUsbByVendor(1), kOk);
    EXPECT_EQ(m_link.m_szInstanceId, "USB\\VID_E4A7&PID_0101\\" + FakeUsbTree::BusPath(0));
}

TEST_F(DiscoveryTest, NoPrinterClassFolderMeansNoPrinter) {
    fs::remove_all(m_tree.Sys() / "class/usbmisc");
    EXPECT_EQ(m_link.OpenUsbByVendor(1), kErrDeviceNotConnected);
}

// A device folder whose lp0 node path is exactly length characters long.
std::string DevRootForPathLength(const fs::path& base, size_t length) {
    const size_t tail = std::string("/usb/lp0").size();
    std::string root = base.string();
    // The base must be at least two characters shorter than length minus the eight of the tail, as
    // the subtraction is unsigned. A base of 40 and a length of 259 leave 211: one part of 200 and
    // one of 9, each with its slash.
    size_t need = length - tail - root.size();  // characters still to add, each part after a '/'
    while (need > 0) {
        size_t part = std::min<size_t>(need - 1, 200);
        // With 202 still to add, a part of 200 would leave 1, too few for a slash and a name.
        // Using 199 leaves 2, which the next pass fills exactly.
        if (need - 1 - part == 1) --part;  // never leave a single '/' with no name after it
        root += "/" + std::string(std::max<size_t>(part, 1), 'd');
        need -= 1 + std::max<size_t>(part, 1);
    }
    return root;
}

TEST_F(DiscoveryTest, PathOver259CharactersIsNotFound) {
    for (size_t length : {259u, 260u}) {
        std::string devRoot = DevRootForPathLength(m_dir.Path() / ("long" + std::to_string(length)), length);
        fs::create_directories(fs::path(devRoot) / "usb");
        ScopedEnv dev("HALVEX_DEV_ROOT", devRoot);
        // Add would put the node under the tree's own short device root, so none is requested and
        // the test writes it under the long one.
        m_tree.Add(FakePrinter(0, "LONG").NodeKind(FakePrinter::kNoNode));
        std::string node = devRoot + "/usb/lp0";
        // Confirms the helper's arithmetic first, since a result one character off would test the
        // wrong side of the limit.
        ASSERT_EQ(node.size(), length);
        WriteFile(node, "");
        CUsbLink link;
        EXPECT_EQ(link.OpenUsbByVendor(1), length <= 259 ? kOk : kErrDeviceNotConnected) << length;
        EXPECT_EQ(link.IsOpen(), length <= 259) << length;
        // Lets the next pass add lp0 again.
        fs::remove_all(m_tree.Sys() / "class/usbmisc/lp0");
    }
}

TEST_F(DiscoveryTest, InstanceIdOver259CharactersIsNotFound) {
    // The serial alone is over the limit while the node path stays short, so the instance id is
    // what rules the printer out.
    m_tree.Add(FakePrinter(0, std::string(260, 'S')));
    EXPECT_EQ(m_link.OpenUsbByVendor(1), kErrDeviceNotConnected);
}

TEST_F(DiscoveryTest, DiscoveredTerminalCarriesBytesBothWays) {
    PseudoTerminal pty;
    ASSERT_TRUE(pty.Ok());
    m_tree.Add(FakePrinter(0, "PTY").Terminal(pty.SlaveName()));
    ASSERT_EQ(m_link.OpenUsbByVendor(1), kOk);
    // The literal is split because D and d are hex digits and would otherwise be taken into the
    // \x1B escape.
    const std::string frame(
        "\x1B"
        "Ddm\r",
        5);
    std::string got;
    // Plays the printer on the other end of the terminal. A read may return part of the frame, so
    // pieces are collected until all five bytes are in.
    std::thread printer([&] {
        char buf[64];
        while (got.size() < frame.size()) {
            pollfd p{pty.Master(), POLLIN, 0};
            // Gives up after three seconds without data, so a lost write shows as a failed
            // comparison and not as a join that never returns.
            if (::poll(&p, 1, 3000) <= 0) return;
            ssize_t n = ::read(pty.Master(), buf, sizeof buf);
            if (n <= 0) return;
            got.append(buf, static_cast<size_t>(n));
        }
        // The explicit length is needed because the reply contains zero bytes; without it the
        // string would end after two.
        pty.Send(std::string("\x02\x01\x00\x00\x00\x00", 6));
    });
    uint32_t written = 0;
    EXPECT_EQ(m_link.WriteData(reinterpret_cast<const uint8_t*>(frame.data()), 5, &written), kOk);
    // Must come before got is read: the thread fills it without a lock, and after the join the
    // reply has been sent too.
    printer.join();
    EXPECT_EQ(got, frame);
    uint8_t reply[512];
    uint32_t read = 0;
    EXPECT_EQ(m_link.ReadData(reply, sizeof reply, &read), kOk);
    // The read hands over the six bytes that arrived and does not wait to fill the 512-byte
    // buffer.
    EXPECT_EQ(read, 6u);
    EXPECT_EQ(reply[0], 0x02);
}

// The lock folder is the temporary folder itself, so listing it shows just the lock files.
// TearDown uninstalls the device before the members, the link among them, are destroyed.
class FixedDiscoveryTest : public ::testing::Test {
protected:
    void SetUp() override { m_device->Install(); }
    void TearDown() override { m_device->Uninstall(); }

    TempFolder m_dir;
    ScopedEnv m_lock{"HALVEX_LOCK_DIR", m_dir.Path().string()};
    std::shared_ptr<ScriptedDevice> m_device = std::make_shared<ScriptedDevice>();
    FixedEnumerator m_fixed;
    ScopedEnumerator m_scoped{&m_fixed};
    CUsbLink m_link;
};

TEST_F(FixedDiscoveryTest, LowerCaseInstanceIdMatches) {
    // The path carries no ids, so vendor and product have to come from the instance id; it is
    // matched regardless of case, and the text form is still upper case.
    m_fixed.Entries() = {{"usb\\vid_e4a7&pid_0101\\abc", "scripted:printer", true}};
    ASSERT_EQ(m_link.OpenUsbByVendor(1), kOk);
    EXPECT_EQ(m_link.m_szVIDPID, "VID_E4A7&PID_0101");
    EXPECT_EQ(m_link.m_dwModelSN, FindModelByUsbId(0xE4A70101));
}

TEST_F(FixedDiscoveryTest, SimulatedStylePathsCarryTheProductId) {
    const std::string path =
        "scripted:printer\\\\?\\usb#vid_e4a7&pid_0101#sim0001#{28d78fad-5a12-11d1-ae5b-0000f803a8c2}";
    m_fixed.Entries() = {
        {"USB\\VID_1234&PID_0101\\NOTOURS", "scripted:printer-other", true},
        {"USB\\VID_E4A7&PID_0101\\SIM0001", path, true},
    };
    ASSERT_EQ(m_link.OpenUsbByVendor(1), kOk);
    EXPECT_EQ(m_link.m_szSymbolicLink, path);
    EXPECT_EQ(m_link.m_dwVidPid, 0xE4A70101u);
    EXPECT_EQ(m_link.m_dwModelSN, FindModelByUsbId(0xE4A70101));
    // One lock file, named after the full path of the printer that opened; the skipped entry
    // leaves none.
    EXPECT_EQ(FilesIn(m_dir.Path()), std::vector<std::string>{LockFileName(MutexNameForPath(path))});
}

// The two sources disagree on purpose: the instance id says 0101, the path says 7777, and the path
// wins.
TEST_F(FixedDiscoveryTest, ProductIdOfThePathDecidesTheModel) {
    m_fixed.Entries() = {{"USB\\VID_E4A7&PID_0101\\X", "scripted:printer#vid_e4a7&pid_7777#x", true}};
    ASSERT_EQ(m_link.OpenUsbByVendor(1), kOk);
    EXPECT_EQ(m_link.m_dwModelSN, -1);
    EXPECT_EQ(m_link.m_szVIDPID, "VID_E4A7&PID_7777");
}

// The entry is listed but its path does not exist, which is an open failure and not a missing
// printer. The ids are already filled in by then, so a caller can still tell which model failed.
TEST_F(FixedDiscoveryTest, FailedOpenStillIdentifiesTheModel) {
    m_fixed.Entries() = {{"USB\\VID_E4A7&PID_0101\\GONE", (m_dir / "gone#vid_e4a7&pid_0101"), true}};
    EXPECT_EQ(m_link.OpenUsbByVendor(1), kErrOpenFailed);
    EXPECT_FALSE(m_link.IsOpen());
    EXPECT_EQ(m_link.m_szVIDPID, "VID_E4A7&PID_0101");
    EXPECT_EQ(m_link.m_dwModelSN, FindModelByUsbId(0xE4A70101));
    EXPECT_TRUE(FilesIn(m_dir.Path()).empty()) << "no lock for a printer that did not open";
}

// Entries of other vendors take no instance number but do use up the limit: after 999 of them ours
// is the thousandth and is found, after 1000 it is never reached.
TEST_F(FixedDiscoveryTest, AtMostAThousandInterfacesAreExamined) {
    for (size_t others : {999u, 1000u}) {
        m_fixed.Entries().assign(others, {"USB\\VID_1234&PID_0001\\N", "scripted:printer", true});
        m_fixed.Entries().push_back({"USB\\VID_E4A7&PID_0101\\LAST", "scripted:printer", true});
        EXPECT_EQ(m_link.OpenUsbByVendor(1), others < 1000 ? kOk : kErrDeviceNotConnected) << others;
    }
}

}  // namespace
}  // namespace halvex
