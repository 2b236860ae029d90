// Temporary: stand-ins for the reply decoders until their definitions land. Weak, so the
// real ones take over; delete this file then.
#include "link/DeviceLink.h"

__attribute__((weak)) void DeviceLink::dsp_ack_process(std::uint8_t, const std::uint8_t*) {}
__attribute__((weak)) void DeviceLink::flash_ack_process(std::uint8_t, const std::uint8_t*) {}
__attribute__((weak)) void DeviceLink::mcu_ack_process(std::uint8_t, const std::uint8_t*) {}
__attribute__((weak)) void DeviceLink::ktv_ack_process(std::uint8_t, const std::uint8_t*) {}
