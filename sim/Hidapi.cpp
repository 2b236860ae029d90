// The hidapi C functions, answered by the simulated devices of sim/World.cpp.
#include <hidapi/hidapi.h>


#include "sim/World.h"

using sim::World;

extern "C" {

// Loads the device description early. Enumerating and opening ask for it again, since hidapi lets
// a program skip hid_init; reads and writes need not, as their handle comes from an open.
int HID_API_EXPORT HID_API_CALL hid_init(void) {
    World::Get().EnsureConfigLoaded();
    return 0;
}

// Tears nothing down: the simulated devices stay as they are for a later hid_init in the same
// process.
int HID_API_EXPORT HID_API_CALL hid_exit(void) { return 0; }

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_enumerate(unsigned short vendor_id, unsigned short product_id) {
    World::Get().EnsureConfigLoaded();
    return World::Get().Enumerate(vendor_id, product_id);
}

// Takes the list hid_enumerate returned; both ends go through sim, so allocation and release stay
// matched.
void HID_API_EXPORT HID_API_CALL hid_free_enumeration(struct hid_device_info* devs) {
    sim::FreeDeviceInfo(devs);
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open(unsigned short vendor_id, unsigned short product_id,
                                                 const wchar_t* serial_number) {
    World::Get().EnsureConfigLoaded();
    return World::Get().Open(vendor_id, product_id, serial_number);
}

HID_API_EXPORT hid_device* HID_API_CALL hid_open_path(const char* path) {
    World::Get().EnsureConfigLoaded();
    return World::Get().OpenPath(path);
}

// By hidapi convention data[0] is the report id and length counts it, which is the layout
// HostReport builds: 65 bytes for a 64-byte report.
int HID_API_EXPORT HID_API_CALL hid_write(hid_device* dev, const unsigned char* data, size_t length) {
    return World::Get().Write(dev, data, length);
}

int HID_API_EXPORT HID_API_CALL hid_read_timeout(hid_device* dev, unsigned char* data, size_t length, int milliseconds) {
    return World::Get().Read(dev, data, length, milliseconds);
}

int HID_API_EXPORT HID_API_CALL hid_read(hid_device* dev, unsigned char* data, size_t length) {
    // hid_read has no timeout argument, so a special value takes the place of the milliseconds:
    // whether to wait is left to the mode set through hid_set_nonblocking.
    return World::Get().Read(dev, data, length, World::kReadPerMode);
}

int HID_API_EXPORT HID_API_CALL hid_set_nonblocking(hid_device* dev, int nonblock) {
    return World::Get().SetNonblocking(dev, nonblock);
}

// The device has no feature or input reports to fetch on request.
int HID_API_EXPORT HID_API_CALL hid_send_feature_report(hid_device* dev, const unsigned char*, size_t) {
    // The reason is recorded before returning, so that hid_error can explain the -1.
    World::Get().SetError(dev, L"Feature reports not supported");
    return -1;
}

int HID_API_EXPORT HID_API_CALL hid_get_feature_report(hid_device* dev, unsigned char*, size_t) {
    World::Get().SetError(dev, L"Feature reports not supported");
    return -1;
}

int HID_API_EXPORT HID_API_CALL hid_get_input_report(hid_device* dev, unsigned char*, size_t) {
    World::Get().SetError(dev, L"Input reports on request not supported");
    return -1;
}

void HID_API_EXPORT HID_API_CALL hid_close(hid_device* dev) { World::Get().Close(dev); }

int HID_API_EXPORT_CALL hid_get_manufacturer_string(hid_device* dev, wchar_t* string, size_t maxlen) {
    // The number picks the string: 0 manufacturer, 1 product, 2 serial, 3 indexed. World::String
    // has to keep the same numbering.
    return World::Get().String(dev, 0, string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_product_string(hid_device* dev, wchar_t* string, size_t maxlen) {
    return World::Get().String(dev, 1, string, maxlen);
}

int HID_API_EXPORT_CALL hid_get_serial_number_string(hid_device* dev, wchar_t* string, size_t maxlen) {
    return World::Get().String(dev, 2, string, maxlen);
}

struct hid_device_info HID_API_EXPORT* HID_API_CALL hid_get_device_info(hid_device* dev) {
    return World::Get().DeviceInfo(dev);
}

// The requested index is dropped, so different indexes are not told apart.
int HID_API_EXPORT_CALL hid_get_indexed_string(hid_device* dev, int /*string_index*/, wchar_t* string, size_t maxlen) {
    return World::Get().String(dev, 3, string, maxlen);
}

HID_API_EXPORT const wchar_t* HID_API_CALL hid_error(hid_device* dev) { return World::Get().Error(dev); }

HID_API_EXPORT const struct hid_api_version* HID_API_CALL hid_version(void) {
    // Static, so the returned pointer outlives the call; the numbers come from the hidapi header
    // used at build time.
    static const hid_api_version v{HID_API_VERSION_MAJOR, HID_API_VERSION_MINOR, HID_API_VERSION_PATCH};
    return &v;
}

HID_API_EXPORT const char* HID_API_CALL hid_version_str(void) { return HID_API_VERSION_STR; }

}  // extern "C"
