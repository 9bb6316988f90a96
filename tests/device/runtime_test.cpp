// The runtime list: creation, lookup, removal, exit clearing, and the vJoy
// device given back when an object is destroyed.
#include "tests/device/device_test_support.h"

using namespace tessaly::device;
using namespace tessaly::settings;

namespace {

using devtest::DeviceFixture;

class DeviceRuntime : public DeviceFixture {};

std::vector<unsigned> idsInList() {
    std::vector<unsigned> ids;
    for (const auto& object : runtimeList()) ids.push_back(object->JoystickId);
    return ids;
}

TEST_F(DeviceRuntime, CreateAppendsAndStarts) {
    std::wstring reason = L"untouched";
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 1), &reason));
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 2)));
    EXPECT_EQ(reason, L"untouched");
    EXPECT_EQ(idsInList(), (std::vector<unsigned>{1, 2}));
    for (const auto& object : runtimeList()) {
        EXPECT_TRUE(object->isRunning());
        EXPECT_EQ(object->status(), DeviceStatus::Ok);
        EXPECT_EQ(object->Name, L"UDP手柄");
    }
}

TEST_F(DeviceRuntime, FindFirstByJoystickId) {
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 5)));
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 0)));  // invalid id: simulation mode, still listed
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 7)));
    EXPECT_EQ(findRuntimeObject(5), 0);
    EXPECT_EQ(findRuntimeObject(0), 1);
    EXPECT_EQ(findRuntimeObject(7), 2);
    EXPECT_EQ(findRuntimeObject(9), -1);
}

TEST_F(DeviceRuntime, RemoveOutsideTheListChangesNothing) {
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 1)));
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 2)));
    for (int position : {-1, 2, 100}) EXPECT_FALSE(removeRuntimeObject(position)) << position;
    EXPECT_EQ(idsInList(), (std::vector<unsigned>{1, 2}));
    EXPECT_EQ(countLog("RelinquishVJD 1") + countLog("RelinquishVJD 2"), 0u);
}

TEST_F(DeviceRuntime, RemoveStopsAndGivesDeviceBack) {
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 1)));
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 2)));
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 3)));
    std::weak_ptr<HIDSimulator> middle = runtimeList()[1];
    EXPECT_TRUE(removeRuntimeObject(1));
    EXPECT_TRUE(middle.expired());
    EXPECT_EQ(idsInList(), (std::vector<unsigned>{1, 3}));
    EXPECT_EQ(countLog("RelinquishVJD 2"), 1u);
    EXPECT_EQ(countLog("RelinquishVJD 1") + countLog("RelinquishVJD 3"), 0u);
}

// Another owner keeps the object alive (stopped); the device goes back when it lets go.
TEST_F(DeviceRuntime, LastOwnerGivesDeviceBack) {
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 6)));
    std::shared_ptr<HIDSimulator> held = runtimeList()[0];
    EXPECT_TRUE(removeRuntimeObject(0));
    EXPECT_FALSE(held->isRunning());
    EXPECT_EQ(countLog("RelinquishVJD 6"), 0u);
    held.reset();
    EXPECT_EQ(countLog("RelinquishVJD 6"), 1u);
}

// After an unplug and a replug the old object may outlive its removal (an
// open lost-port notice holds it) while its successor drives the same id:
// destroyed late, it gives back nothing, and the successor still owns the
// joystick until it goes itself.
TEST_F(DeviceRuntime, ReplacedObjectDestroyedLateLeavesTheJoystickToItsSuccessor) {
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 3)));
    std::shared_ptr<HIDSimulator> old = runtimeList()[0];
    EXPECT_TRUE(old->holdsJoystick());
    EXPECT_TRUE(removeRuntimeObject(0));
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 3)));
    EXPECT_TRUE(runtimeList()[0]->holdsJoystick());
    EXPECT_FALSE(old->holdsJoystick());
    old.reset();
    EXPECT_EQ(countLog("RelinquishVJD 3"), 0u);
    EXPECT_EQ(vjoy::GetVJDStatus(3), VJOY_OWNED_HERE);
    clearRuntimeList();
    EXPECT_EQ(countLog("RelinquishVJD 3"), 1u);
}

TEST_F(DeviceRuntime, ClearStopsAllAndGivesEveryDeviceBack) {
    for (unsigned id : {4u, 8u, 12u}) ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, id)));
    clearRuntimeList();
    EXPECT_TRUE(runtimeList().empty());
    for (unsigned id : {4u, 8u, 12u}) EXPECT_EQ(countLog("RelinquishVJD " + std::to_string(id)), 1u) << id;
}

// Only a device this process owns is given back.
TEST_F(DeviceRuntime, DeviceNotOwnedIsNotGivenBack) {
    devtest::setTestEnvironment("FAKE_VJOY_STATUS", "3");  // missing: initialised, never acquired
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 10)));
    clearRuntimeList();
    EXPECT_EQ(countLog("GetVJDStatus 10 -> 3"), 2u);  // initialize and destruction
    EXPECT_EQ(countLog("RelinquishVJD 10"), 0u);
}

// Stopping twice is harmless; a stopped object stays stopped.
TEST_F(DeviceRuntime, StopIsIdempotent) {
    ASSERT_TRUE(createRuntimeObject(devtest::udpSettings(0, 1)));
    auto object = runtimeList()[0];
    object->stop();
    object->stop();
    EXPECT_FALSE(object->isRunning());
    EXPECT_TRUE(removeRuntimeObject(0));
}

}  // namespace
