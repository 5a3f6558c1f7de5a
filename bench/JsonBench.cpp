// Decode and encode throughput of CJSONDeserializer / CJSONSerializer next to
// RapidJSON, nlohmann::json and simdjson, on the usual public JSON corpus
// plus a typical ad server reply.
//
// Benchmarks are named "<direction>/<library>/<file>", for example
// "decode/CJSONDeserializer/twitter.json"; bench/report.py turns the
// results into tables.
//
// Files:
//   twitter.json, citm_catalog.json, canada.json
//       from the directory named by ZAPRI_JSON_CORPUS (default:
//       ../shared/json-corpus relative to the current directory);
//   ad-reply.json
//       from the directory named by ZAPRI_BENCH_FIXTURES (default: this
//       source folder, compiled in).
// A file that cannot be read makes its benchmarks report an error instead
// of a time.

#include "platform/base/Data.h"
#include "platform/base/Exception.h"
#include "platform/base/Ref.h"
#include "json/CJSONDeserializer.h"
#include "json/CJSONSerializer.h"

#include <benchmark/benchmark.h>
#include <nlohmann/json.hpp>
#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <simdjson.h>

#include <cstdlib>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#ifndef ZAPRI_BENCH_FIXTURE_DIR
#define ZAPRI_BENCH_FIXTURE_DIR "bench"
#endif

namespace {

struct Fixture {
    std::string name;
    std::string path;
    std::optional<std::string> bytes;
};

std::vector<Fixture>& fixtures()
{
    static std::vector<Fixture> all;
    return all;
}

std::string directoryFromEnvironment(const char* variable, const char* fallback)
{
    const char* value = std::getenv(variable);
    return value && *value ? value : fallback;
}

std::optional<std::string> readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream text;
    text << in.rdbuf();
    if (in.bad())
        return std::nullopt;
    return std::move(text).str();
}

void loadFixtures()
{
    std::string corpus = directoryFromEnvironment("ZAPRI_JSON_CORPUS", "../shared/json-corpus");
    std::string own = directoryFromEnvironment("ZAPRI_BENCH_FIXTURES", ZAPRI_BENCH_FIXTURE_DIR);
    for (const char* name : { "twitter.json", "citm_catalog.json", "canada.json" })
        fixtures().push_back({ name, corpus + "/" + name, std::nullopt });
    fixtures().push_back({ "ad-reply.json", own + "/ad-reply.json", std::nullopt });
    for (Fixture& fixture : fixtures())
        fixture.bytes = readFile(fixture.path);
}

// The fixture's bytes, or nullptr after marking the run as skipped.
const std::string* bytesOrSkip(benchmark::State& state, const Fixture& fixture)
{
    if (fixture.bytes)
        return &*fixture.bytes;
    state.SkipWithError(("cannot read " + fixture.path + " (set ZAPRI_JSON_CORPUS / ZAPRI_BENCH_FIXTURES)").c_str());
    return nullptr;
}

// Decoding

void decodeZapri(benchmark::State& state, const Fixture& fixture)
{
    const std::string* bytes = bytesOrSkip(state, fixture);
    if (!bytes)
        return;
    platform::RefPtr<platform::Data> data = platform::Data::create(*bytes);
    auto deserializer = zapri::json::CJSONDeserializer::deserializer();
    {
        platform::RefPtr<platform::Error> error;
        if (!deserializer.deserializeAsDictionary(data, &error)) {
            state.SkipWithError(("does not decode: " + (error ? error->localizedDescription() : std::string("no error"))).c_str());
            return;
        }
    }
    for (auto _ : state) {
        platform::RefPtr<platform::Error> error;
        platform::RefPtr<platform::Dictionary> dictionary = deserializer.deserializeAsDictionary(data, &error);
        benchmark::DoNotOptimize(dictionary.get());
        // Leaving the scope releases the dictionary and with it the arena of
        // the whole document, which belongs to the cost of a decode.
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes->size()));
}

void decodeRapidJSON(benchmark::State& state, const Fixture& fixture)
{
    const std::string* bytes = bytesOrSkip(state, fixture);
    if (!bytes)
        return;
    {
        rapidjson::Document document;
        if (document.Parse(bytes->data(), bytes->size()).HasParseError()) {
            state.SkipWithError("rapidjson: parse error");
            return;
        }
    }
    for (auto _ : state) {
        rapidjson::Document document;
        document.Parse(bytes->data(), bytes->size());
        benchmark::DoNotOptimize(document.IsObject());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes->size()));
}

void decodeNlohmann(benchmark::State& state, const Fixture& fixture)
{
    const std::string* bytes = bytesOrSkip(state, fixture);
    if (!bytes)
        return;
    if (nlohmann::json::parse(*bytes, nullptr, false).is_discarded()) {
        state.SkipWithError("nlohmann: parse error");
        return;
    }
    for (auto _ : state) {
        nlohmann::json document = nlohmann::json::parse(*bytes);
        benchmark::DoNotOptimize(document.is_object());
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes->size()));
}

// One parser for all iterations: simdjson keeps its document buffers in the
// parser and recommends reusing it, so this measures its steady state, not
// the first parse of a fresh parser.
void decodeSimdjson(benchmark::State& state, const Fixture& fixture)
{
    const std::string* bytes = bytesOrSkip(state, fixture);
    if (!bytes)
        return;
    simdjson::padded_string padded(*bytes);
    simdjson::dom::parser parser;
    if (parser.parse(padded).error()) {
        state.SkipWithError("simdjson: parse error");
        return;
    }
    for (auto _ : state) {
        simdjson::dom::element root;
        auto error = parser.parse(padded).get(root);
        benchmark::DoNotOptimize(error);
        benchmark::DoNotOptimize(root);
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes->size()));
}

// Encoding: each library writes the document it decoded once, into an output
// buffer that keeps its capacity between iterations. Bytes are output bytes.

void encodeZapri(benchmark::State& state, const Fixture& fixture)
{
    const std::string* bytes = bytesOrSkip(state, fixture);
    if (!bytes)
        return;
    platform::RefPtr<platform::Error> error;
    platform::RefPtr<platform::Dictionary> dictionary = zapri::json::CJSONDeserializer::deserializer().deserializeAsDictionary(platform::RefPtr<platform::Data>(platform::Data::create(*bytes)), &error);
    if (!dictionary) {
        state.SkipWithError("does not decode");
        return;
    }
    std::string out;
    try {
        zapri::json::CJSONSerializer::appendObject(out, *dictionary);
    } catch (const platform::Exception& exception) {
        state.SkipWithError(("does not encode: " + exception.reason()).c_str());
        return;
    }
    for (auto _ : state) {
        out.clear();
        zapri::json::CJSONSerializer::appendObject(out, *dictionary);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(out.size()));
}

void encodeRapidJSON(benchmark::State& state, const Fixture& fixture)
{
    const std::string* bytes = bytesOrSkip(state, fixture);
    if (!bytes)
        return;
    rapidjson::Document document;
    if (document.Parse(bytes->data(), bytes->size()).HasParseError()) {
        state.SkipWithError("rapidjson: parse error");
        return;
    }
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document.Accept(writer);
    for (auto _ : state) {
        buffer.Clear();
        writer.Reset(buffer);
        document.Accept(writer);
        benchmark::DoNotOptimize(buffer.GetString());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(buffer.GetSize()));
}

using BenchmarkFunction = void (*)(benchmark::State&, const Fixture&);

void registerFor(const char* direction, const char* library, BenchmarkFunction function)
{
    for (const Fixture& fixture : fixtures()) {
        std::string name = std::string(direction) + "/" + library + "/" + fixture.name;
        benchmark::RegisterBenchmark(name.c_str(), [function, &fixture](benchmark::State& state) { function(state, fixture); });
    }
}

} // namespace

int main(int argc, char** argv)
{
    loadFixtures();

    registerFor("decode", "CJSONDeserializer", decodeZapri);
    registerFor("decode", "RapidJSON", decodeRapidJSON);
    registerFor("decode", "nlohmann", decodeNlohmann);
    registerFor("decode", "simdjson", decodeSimdjson);
    registerFor("encode", "CJSONSerializer", encodeZapri);
    registerFor("encode", "RapidJSON", encodeRapidJSON);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
