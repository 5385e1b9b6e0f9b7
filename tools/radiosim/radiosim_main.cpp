// radiosim: a simulated FT-990 or FT-736R behind a pseudo-terminal, so that
// the drivers can be run, watched and tested without a radio.
#include "tools/radiosim/options.h"
#include "tools/radiosim/simulator.h"

#include <exception>
#include <iostream>

int main(int argc, char **argv) {
    radiosim::Options options;
    if (const auto exit = radiosim::ParseOptions(argc, argv, options)) return *exit;
    try {
        radiosim::Simulator simulator(options);
        return simulator.Run();
    } catch (const std::exception &error) {
        std::cerr << "radiosim: " << error.what() << '\n';
        return radiosim::kExitFailure;
    }
}
