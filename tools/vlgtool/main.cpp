// vlgtool -o OUT.vlg table1.txt [table2.txt ...]
// Builds a language database from text tables, one per language; the first is the fallback.
#include "shell/VlgBuilder.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// Returns the usage exit status 2, which main passes on; -h prints the same text but exits with 0.
int Usage()
{
    std::cerr << "usage: vlgtool -o OUT.vlg TABLE.txt [TABLE.txt ...]\n";
    return 2;
}

} // namespace

int main(int argc, char** argv)
{
    std::string output;
    std::vector<std::string> tables;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "-o") {
            // A missing path after -o, or a second -o, is a usage error.
            if (++i == argc || !output.empty())
                return Usage();
            output = argv[i];
        } else if (arg == "-h" || arg == "--help") {
            Usage();
            return 0;
        } else if (!arg.empty() && arg[0] == '-') {
            return Usage();
        } else {
            tables.push_back(arg);
        }
    }
    if (output.empty() || tables.empty())
        return Usage();

    torvo::VlgBuilder builder;
    for (const std::string& table : tables) {
        std::ifstream in(table, std::ios::binary);
        std::ostringstream content;
        // Reads the whole file as bytes. An empty file also lands here, because inserting a stream
        // buffer that yields nothing sets failbit.
        if (!in || !(content << in.rdbuf())) {
            std::cerr << table << ": cannot read\n";
            return 1;
        }
        // Tables are added in argument order, so the first one given becomes the fallback; the
        // first rejected table stops the run with the builder's message.
        if (!builder.AddTable(content.str(), table)) {
            std::cerr << builder.Error() << "\n";
            return 1;
        }
    }
    const std::vector<uint8_t> image = builder.Build();
    if (image.empty()) {
        std::cerr << output << ": the tables make a file larger than a language database may be\n";
        return 1;
    }

    // Write beside the target and rename, so a failed run never leaves a half-written file.
    const std::string temp = output + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(image.data()), static_cast<std::streamsize>(image.size()));
        out.close();
        if (!out) {
            std::cerr << temp << ": cannot write\n";
            std::remove(temp.c_str());
            return 1;
        }
    }
    std::error_code ec;
    // The error_code form reports a failed rename instead of throwing; the temporary file is then
    // removed so nothing is left behind.
    std::filesystem::rename(temp, output, ec);
    if (ec) {
        std::cerr << output << ": " << ec.message() << "\n";
        std::remove(temp.c_str());
        return 1;
    }
    return 0;
}
