// Replays a fuzz target without libFuzzer: every file of the corpus folders given on the command
// line, then a fixed number of seeded mutations of them, so that a run is repeatable.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);
// A target whose every run is long (many exchanges with a simulated instrument) may ask for fewer
// mutations than the usual 3000, so that the test run stays short.
extern "C" int TorvoStandaloneRounds() __attribute__((weak));

int main(int argc, char** argv)
{
    std::vector<std::vector<uint8_t>> seeds;
    for (int i = 1; i < argc; ++i) {
        std::error_code ec;
        std::filesystem::path root(argv[i]);
        if (std::filesystem::is_regular_file(root, ec)) {
            std::ifstream in(root, std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
            continue;
        }
        if (!std::filesystem::is_directory(root, ec))
            continue;
        for (const auto& entry : std::filesystem::directory_iterator(root, ec)) {
            if (!entry.is_regular_file())
                continue;
            std::ifstream in(entry.path(), std::ios::binary);
            seeds.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    seeds.emplace_back();
    for (const auto& s : seeds)
        LLVMFuzzerTestOneInput(s.data(), s.size());

    std::mt19937 rng(12345);
    const int rounds = TorvoStandaloneRounds ? TorvoStandaloneRounds() : 3000;
    for (int r = 0; r < rounds; ++r) {
        std::vector<uint8_t> input = seeds[rng() % seeds.size()];
        const int edits = 1 + static_cast<int>(rng() % 8);
        for (int e = 0; e < edits; ++e) {
            switch (rng() % 4) {
            case 0: // flip a byte
                if (!input.empty())
                    input[rng() % input.size()] = static_cast<uint8_t>(rng());
                break;
            case 1: // insert bytes
                input.insert(input.begin() +
                                 static_cast<std::ptrdiff_t>(input.empty() ? 0 : rng() % input.size()),
                             1 + rng() % 16, static_cast<uint8_t>(rng()));
                break;
            case 2: // truncate
                if (!input.empty())
                    input.resize(rng() % input.size());
                break;
            default: // extreme 32-bit value
                if (input.size() >= 4) {
                    const size_t at = rng() % (input.size() - 3);
                    const uint32_t v = (rng() & 1) ? 0xFFFFFFFFu : 0x7FFFFFFFu;
                    for (int k = 0; k < 4; ++k)
                        input[at + k] = static_cast<uint8_t>(v >> (8 * k));
                }
                break;
            }
        }
        LLVMFuzzerTestOneInput(input.data(), input.size());
    }
    std::printf("%zu seeds, %d mutations: no fault\n", seeds.size(), rounds);
    return 0;
}
