#pragma once
// The hot-plug channel of the simulator as a plain C interface, so that the program, with
// the stand-in hidapi library preloaded under it (scripts/run-sim.sh), can find it by name
// (dlsym) and learn of simulated plugging as it learns of udev's. Both the static library
// and the preloaded one carry it; the simulator has one plug listener and the channel
// takes it when opened.
#ifdef __cplusplus
extern "C" {
#endif

// Opens the channel (later calls return the same descriptor). The devices of the
// description file are plugged first and not announced: they are there when the program
// starts. From then on every arrival and removal waits for korvel_sim_hotplug_next. The
// descriptor turns readable when notices wait and at least every 100 ms, so that timed
// plugging happens while the program is idle. -1 when it cannot be made. The channel is
// made once per process: Simulator::Reset drops its listener for good.
int korvel_sim_hotplug_fd(void);

// Takes the oldest waiting notice: 1 with its fields set (the path cut to pathSize - 1
// bytes and NUL-ended), or 0 when none waits. Runs the simulator's due events first.
int korvel_sim_hotplug_next(int* arrived, char* path, unsigned long pathSize, unsigned short* vendorId,
                            unsigned short* productId);

#ifdef __cplusplus
}
#endif
