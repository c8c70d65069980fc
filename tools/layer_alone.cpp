// The program each layer is linked into on its own, every object of the layer
// in, against the layers below it and the headless platform: a call that runs
// up a layer has nothing to link against, and the build stops there.
int main() { return 0; }
