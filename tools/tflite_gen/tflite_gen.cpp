// Writes detector-shaped test models: input [1,240,320,3], outputs boxes [1,N,4], landmarks [1,N,10] and
// class logits [1,N,2], built from RESHAPE and FULLY_CONNECTED so that the outputs depend on the input in a
// known way.
//
//   tflite_gen OUT.tflite [options]
//     --anchors N                     anchor count of the outputs (3160)
//     --probe A X0 Y0 X1 Y1 GAIN      face logit of anchor A += GAIN × mean of the normalised red channel
//     over
//                                     input columns X0..X1-1 and rows Y0..Y1-1
//     --logits A BG FACE              the constant background and face logits of anchor A
//     --deltas A D0 D1 D2 D3          the box deltas of anchor A
//     --threshold-edge A below|above  anchor A's face logit (background 0) is the float nearest ln(7/3) whose
//                                     score 1 ÷ (1 + e^(0 − face)) is at most / just above 0.7
//   Every other anchor has background logit 0 and face logit -10, deltas and landmarks 0.
#include "tflite_min_generated.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

constexpr int kW = 320, kH = 240, kC = 3;
constexpr int kFlat = kW * kH * kC;

struct Probe {
    int anchor, x0, y0, x1, y1;
    float gain;
};

double score(float face) {
    return 1.0 / (1.0 + std::exp(0.0 - double(face)));
}

float thresholdEdge(bool above) {
    float f = float(std::log(7.0 / 3.0));
    // Walk to the last float whose score is at most 0.7, then one step up for "above".
    while (score(f) > 0.7) f = std::nextafter(f, -1.0f);
    while (score(std::nextafter(f, 2.0f)) <= 0.7) f = std::nextafter(f, 2.0f);
    return above ? std::nextafter(f, 2.0f) : f;
}

[[noreturn]] void usage(const char* why) {
    std::fprintf(stderr, "tflite_gen: %s\n", why);
    std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) usage("an output path is needed");
    const std::string out = argv[1];
    int anchors = 3160;
    std::vector<Probe> probes;
    std::map<int, std::pair<float, float>> logits;
    std::map<int, std::vector<float>> deltas;
    auto num = [&](int& i) {
        if (++i >= argc) usage("an option lacks a value");
        return std::atof(argv[i]);
    };
    for (int i = 2; i < argc; ++i) {
        const std::string opt = argv[i];
        if (opt == "--anchors") {
            anchors = int(num(i));
        } else if (opt == "--probe") {
            Probe p{};
            p.anchor = int(num(i)), p.x0 = int(num(i)), p.y0 = int(num(i)), p.x1 = int(num(i)),
            p.y1 = int(num(i));
            p.gain = float(num(i));
            probes.push_back(p);
        } else if (opt == "--logits") {
            const int a = int(num(i));
            const float bg = float(num(i)), face = float(num(i));
            logits[a] = {bg, face};
        } else if (opt == "--deltas") {
            const int a = int(num(i));
            for (int k = 0; k < 4; ++k) deltas[a].push_back(float(num(i)));
        } else if (opt == "--threshold-edge") {
            const int a = int(num(i));
            if (++i >= argc) usage("--threshold-edge needs below or above");
            logits[a] = {0.0f, thresholdEdge(std::strcmp(argv[i], "above") == 0)};
        } else {
            usage(("unknown option " + opt).c_str());
        }
    }
    const int k = std::max<int>(1, int(probes.size()));

    // Weights.
    std::vector<float> w1(size_t(k) * kFlat, 0.0f), b1(size_t(k), 0.0f);
    for (size_t p = 0; p < probes.size(); ++p) {
        const Probe& pr = probes[p];
        const float area = float((pr.x1 - pr.x0) * (pr.y1 - pr.y0));
        for (int y = pr.y0; y < pr.y1; ++y)
            for (int x = pr.x0; x < pr.x1; ++x) w1[p * kFlat + size_t((y * kW + x) * kC)] = 1.0f / area;
    }
    std::vector<float> ws(size_t(anchors) * 2 * k, 0.0f), bs(size_t(anchors) * 2, 0.0f);
    for (int a = 0; a < anchors; ++a) bs[size_t(2 * a + 1)] = -10.0f;
    for (const auto& [a, l] : logits) {
        if (a < 0 || a >= anchors) usage("anchor out of range");
        bs[size_t(2 * a)] = l.first, bs[size_t(2 * a + 1)] = l.second;
    }
    for (size_t p = 0; p < probes.size(); ++p) {
        if (probes[p].anchor < 0 || probes[p].anchor >= anchors) usage("anchor out of range");
        ws[size_t(2 * probes[p].anchor + 1) * k + p] = probes[p].gain;
        bs[size_t(2 * probes[p].anchor + 1)] = 0.0f;
    }
    std::vector<float> wb(size_t(anchors) * 4 * k, 0.0f), bb(size_t(anchors) * 4, 0.0f);
    for (const auto& [a, d] : deltas) {
        if (a < 0 || a >= anchors) usage("anchor out of range");
        for (int j = 0; j < 4; ++j) bb[size_t(4 * a + j)] = d[size_t(j)];
    }
    std::vector<float> wl(size_t(anchors) * 10 * k, 0.0f), bl(size_t(anchors) * 10, 0.0f);

    flatbuffers::FlatBufferBuilder fbb(64 << 20);
    std::vector<flatbuffers::Offset<tflmin::Buffer>> buffers;
    buffers.push_back(tflmin::CreateBuffer(fbb));  // buffer 0: the empty sentinel
    auto addBuffer = [&](const void* data, size_t bytes) {
        fbb.ForceVectorAlignment(bytes, 1, 16);
        auto vec = fbb.CreateVector(static_cast<const uint8_t*>(data), bytes);
        buffers.push_back(tflmin::CreateBuffer(fbb, vec));
        return uint32_t(buffers.size() - 1);
    };
    std::vector<flatbuffers::Offset<tflmin::Tensor>> tensors;
    auto tensor = [&](const char* name, std::vector<int> shape, tflmin::TensorType type, uint32_t buffer) {
        tensors.push_back(
            tflmin::CreateTensor(fbb, fbb.CreateVector(shape), type, buffer, fbb.CreateString(name)));
        return int(tensors.size() - 1);
    };
    auto floats = [&](const char* name, std::vector<int> shape, const std::vector<float>& v) {
        return tensor(name, std::move(shape), tflmin::TensorType_FLOAT32, addBuffer(v.data(), v.size() * 4));
    };
    auto ints = [&](const char* name, const std::vector<int>& v) {
        return tensor(name, {int(v.size())}, tflmin::TensorType_INT32, addBuffer(v.data(), v.size() * 4));
    };
    auto act = [&](const char* name, std::vector<int> shape) {
        return tensor(name, std::move(shape), tflmin::TensorType_FLOAT32, 0);
    };

    std::vector<flatbuffers::Offset<tflmin::Operator>> ops;
    auto reshape = [&](int in, std::vector<int> shape, const char* name) {
        const int shapeTensor = ints((std::string(name) + "_shape").c_str(), shape);
        const int outT = act(name, shape);
        auto options = tflmin::CreateReshapeOptions(fbb, fbb.CreateVector(shape));
        ops.push_back(tflmin::CreateOperator(fbb, 0, fbb.CreateVector(std::vector<int>{in, shapeTensor}),
                                             fbb.CreateVector(std::vector<int>{outT}),
                                             tflmin::BuiltinOptions_ReshapeOptions, options.Union()));
        return outT;
    };
    auto dense = [&](int in, const std::vector<float>& w, const std::vector<float>& b, int units, int inputs,
                     const char* name) {
        const int wT = floats((std::string(name) + "_w").c_str(), {units, inputs}, w);
        const int bT = floats((std::string(name) + "_b").c_str(), {units}, b);
        const int outT = act(name, {1, units});
        auto options = tflmin::CreateFullyConnectedOptions(fbb);
        ops.push_back(tflmin::CreateOperator(fbb, 1, fbb.CreateVector(std::vector<int>{in, wT, bT}),
                                             fbb.CreateVector(std::vector<int>{outT}),
                                             tflmin::BuiltinOptions_FullyConnectedOptions, options.Union()));
        return outT;
    };

    const int input = act("input", {1, kH, kW, kC});
    const int flat = reshape(input, {1, kFlat}, "flat");
    const int probe = dense(flat, w1, b1, k, kFlat, "probes");
    const int scoresFlat = dense(probe, ws, bs, anchors * 2, k, "scores_flat");
    const int scores = reshape(scoresFlat, {1, anchors, 2}, "scores");
    const int boxesFlat = dense(probe, wb, bb, anchors * 4, k, "boxes_flat");
    const int boxes = reshape(boxesFlat, {1, anchors, 4}, "boxes");
    const int landFlat = dense(probe, wl, bl, anchors * 10, k, "landmarks_flat");
    const int landmarks = reshape(landFlat, {1, anchors, 10}, "landmarks");

    std::vector<flatbuffers::Offset<tflmin::OperatorCode>> codes = {
        tflmin::CreateOperatorCode(fbb, int8_t(tflmin::BuiltinOperator_RESHAPE), 0, 1,
                                   tflmin::BuiltinOperator_RESHAPE),
        tflmin::CreateOperatorCode(fbb, int8_t(tflmin::BuiltinOperator_FULLY_CONNECTED), 0, 1,
                                   tflmin::BuiltinOperator_FULLY_CONNECTED),
    };
    auto subgraph =
        tflmin::CreateSubGraph(fbb, fbb.CreateVector(tensors), fbb.CreateVector(std::vector<int>{input}),
                               fbb.CreateVector(std::vector<int>{boxes, landmarks, scores}),
                               fbb.CreateVector(ops), fbb.CreateString("main"));
    auto model =
        tflmin::CreateModel(fbb, 3, fbb.CreateVector(codes),
                            fbb.CreateVector(std::vector<flatbuffers::Offset<tflmin::SubGraph>>{subgraph}),
                            fbb.CreateString("darnovi test detector"), fbb.CreateVector(buffers));
    tflmin::FinishModelBuffer(fbb, model);

    std::ofstream file(out, std::ios::binary);
    file.write(reinterpret_cast<const char*>(fbb.GetBufferPointer()), std::streamsize(fbb.GetSize()));
    if (!file) usage(("cannot write " + out).c_str());
    return 0;
}
