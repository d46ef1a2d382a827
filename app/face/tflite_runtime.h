#pragma once
// The TensorFlow Lite C library, opened at run time from blobs/ beside the program. Only the handful of C
// functions the face pipeline needs are declared here, as function-pointer types over opaque structs.
#include <QByteArray>
#include <QString>

#include <memory>
#include <mutex>
#include <vector>

namespace darnovi {

namespace tflite_c {
struct Model;
struct InterpreterOptions;
struct Interpreter;
struct Tensor;
struct Delegate;
using Status = int;  // 0 is ok
inline constexpr int kFloat32 = 1;
}  // namespace tflite_c

// The resolved C functions, valid while the library that resolved them is held (see TfLiteLibrary).
struct TfLiteApi {
    const char* (*version)();
    tflite_c::Model* (*modelCreate)(const void* data, size_t size);
    void (*modelDelete)(tflite_c::Model*);
    tflite_c::InterpreterOptions* (*optionsCreate)();
    void (*optionsDelete)(tflite_c::InterpreterOptions*);
    void (*optionsSetNumThreads)(tflite_c::InterpreterOptions*, int32_t);
    void (*optionsAddDelegate)(tflite_c::InterpreterOptions*, tflite_c::Delegate*);
    tflite_c::Interpreter* (*interpreterCreate)(const tflite_c::Model*, const tflite_c::InterpreterOptions*);
    void (*interpreterDelete)(tflite_c::Interpreter*);
    int32_t (*inputTensorCount)(const tflite_c::Interpreter*);
    tflite_c::Tensor* (*inputTensor)(const tflite_c::Interpreter*, int32_t);
    tflite_c::Status (*resizeInputTensor)(tflite_c::Interpreter*, int32_t, const int*, int32_t);
    tflite_c::Status (*allocateTensors)(tflite_c::Interpreter*);
    tflite_c::Status (*invoke)(tflite_c::Interpreter*);
    int32_t (*outputTensorCount)(const tflite_c::Interpreter*);
    const tflite_c::Tensor* (*outputTensor)(const tflite_c::Interpreter*, int32_t);
    int (*tensorType)(const tflite_c::Tensor*);
    int32_t (*tensorNumDims)(const tflite_c::Tensor*);
    int32_t (*tensorDim)(const tflite_c::Tensor*, int32_t);
    size_t (*tensorByteSize)(const tflite_c::Tensor*);
    tflite_c::Status (*tensorCopyFromBuffer)(tflite_c::Tensor*, const void*, size_t);
    tflite_c::Status (*tensorCopyToBuffer)(const tflite_c::Tensor*, void*, size_t);
    const char* (*tensorName)(const tflite_c::Tensor*);         // may be null in an older library
    tflite_c::Delegate* (*xnnpackCreate)(const void* options);  // may be null in an older library
    void (*xnnpackDelete)(tflite_c::Delegate*);
};

// Where the run-time blobs and the model assets lie. The blobs lie beside the program, the models in the
// "assets" folder of the engine's assets (`engineAssets`, as the engine the application runs in names it),
// or beside the program when none is named. The settings PELWICK_BLOBS_DIR and PELWICK_ASSETS_DIR move
// them, which the tests use.
struct FacePaths {
    static QString blobsDir();
    static QString assetsDir(const QString& engineAssets = QString());
};

// The TensorFlow Lite C library of a run: the device's services own one (a test makes its own) and hand it to
// the face services that run models. It is opened at the first call of api() from FacePaths::blobsDir(), and
// the system counts the openings of one file, so two of these share the code. The handle is released when
// this object and the last interpreter made through it are gone; the code itself stays mapped until the
// process ends (the interpreter's worker threads and the library's own thread-local data may outlast the
// handle). Thread-safe.
class TfLiteLibrary {
public:
    TfLiteLibrary();
    ~TfLiteLibrary();
    TfLiteLibrary(const TfLiteLibrary&) = delete;
    TfLiteLibrary& operator=(const TfLiteLibrary&) = delete;

    // The resolved functions, which keep the library held while a copy lives. Null (with the reason in
    // error) when it cannot be opened or lacks a function; a later call tries again only after the blobs
    // folder changed.
    std::shared_ptr<const TfLiteApi> api(QString* error = nullptr);
    static QString libraryPath();

    struct Loaded;  // one opening of the library

private:
    std::mutex _mutex;
    std::shared_ptr<Loaded> _loaded;
};

// How an interpreter is made.
struct InterpreterSettings {
    int threads = 0;       // 0: the library's default
    bool xnnpack = false;  // run through the XNNPACK delegate
    int xnnpackThreads = 1;
};

// The number of cores this process may run on; inference thread counts are capped by it.
int availableCores();

// The number of values a tensor of this shape holds; 0 for an empty shape or one with a dimension below 1.
size_t shapeElementCount(const std::vector<int>& shape);

// One interpreter with its model bytes. Not thread-safe: one thread drives it at a time.
class TfLiteInterpreter {
public:
    // Null with the reason in error when the library, the model or the interpreter cannot be had. The
    // interpreter holds the library for its whole life.
    static std::shared_ptr<TfLiteInterpreter> fromFile(TfLiteLibrary& library, const QString& path,
                                                       const InterpreterSettings& settings, QString* error);
    static std::shared_ptr<TfLiteInterpreter> fromBytes(TfLiteLibrary& library, QByteArray bytes,
                                                        const InterpreterSettings& settings, QString* error);
    ~TfLiteInterpreter();
    TfLiteInterpreter(const TfLiteInterpreter&) = delete;
    TfLiteInterpreter& operator=(const TfLiteInterpreter&) = delete;

    int inputCount() const;
    int outputCount() const;
    std::vector<int> inputShape(int index) const;
    std::vector<int> outputShape(int index) const;
    int outputType(int index) const;
    // The output tensor's name in the model; empty when the library cannot tell.
    QString outputName(int index) const;
    // Copies the input in, runs once and copies each output out (sized by its tensor). False with the reason
    // in error on any mismatch or failure.
    bool run(const float* input, size_t count, std::vector<std::vector<float>>& outputs, QString* error);
    bool usesXnnpack() const { return _delegate != nullptr; }
    // The native address of the interpreter, as the detection worker gets it.
    quintptr address() const { return reinterpret_cast<quintptr>(_interpreter); }

private:
    TfLiteInterpreter() = default;
    std::shared_ptr<const TfLiteApi> _library;  // held while the interpreter lives
    const TfLiteApi* _api = nullptr;
    QByteArray _bytes;  // the model reads from these for its whole life
    tflite_c::Model* _model = nullptr;
    tflite_c::InterpreterOptions* _options = nullptr;
    tflite_c::Delegate* _delegate = nullptr;
    tflite_c::Interpreter* _interpreter = nullptr;
    std::mutex _runMutex;  // one run at a time, whichever thread asks
};

}  // namespace darnovi
