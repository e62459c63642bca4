// floor probe: a source that calls one function of the program by its linked name,
// VEK_FLOOR_PROBE_SYMBOL, and nothing else. The floor tests link it on a floor below the one that
// defines the function, which must fail, and above it, which must link.
#define VEK_FLOOR_PROBE_TEXT(name) #name
#define VEK_FLOOR_PROBE_NAME(name) VEK_FLOOR_PROBE_TEXT(name)

extern "C" int vek_floor_probe_target() __asm__(VEK_FLOOR_PROBE_NAME(VEK_FLOOR_PROBE_SYMBOL));

extern "C" __attribute__((visibility("default"))) int vek_floor_probe();

int vek_floor_probe() {
    return vek_floor_probe_target();
}
