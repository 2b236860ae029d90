// Build-time helper of the firmware tests: writes the model's two firmware images, as
// the simulated device accepts them, into the folders the test archives are packed from:
//   <out>/both/   the controller and the DSP flash image
//   <out>/mcu/    the controller image only
//   <out>/flash/  the DSP flash image only
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

#include "sim/Sim.h"

namespace fs = std::filesystem;

namespace {

std::vector<std::uint8_t> Data(std::size_t n, std::uint8_t seed) {
    std::vector<std::uint8_t> d(n);
    for (std::size_t i = 0; i < n; ++i) d[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
    return d;
}

bool Write(const fs::path& file, const std::vector<std::uint8_t>& bytes) {
    std::error_code ec;
    fs::create_directories(file.parent_path(), ec);
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: fw_test_images <out folder>\n");
        return 2;
    }
    const fs::path out = argv[1];
    // Sizes that leave a short last chunk on both sides (32-byte controller chunks,
    // 50-byte DSP chunks).
    const auto mcu = sim::MakeFirmwareImage(sim::ImagePart::Controller, sim::kModelId, Data(1000, 3));
    const auto flash = sim::MakeFirmwareImage(sim::ImagePart::Dsp, sim::kModelId, Data(2030, 11));
    const bool ok = Write(out / "both/Vantrel_MCU_UPG.bin", mcu) && Write(out / "both/Vantrel_FLASH_UPG.bin", flash) &&
                    Write(out / "mcu/Vantrel_MCU_UPG.bin", mcu) && Write(out / "flash/Vantrel_FLASH_UPG.bin", flash);
    return ok ? 0 : 1;
}
