#include "face/tflite_runtime.h"

#include <QCoreApplication>
#include <QFile>
#include <QThread>

#include <dlfcn.h>
#include <elf.h>
#include <sched.h>
#include <array>
#include <cstring>
#include <numeric>

namespace darnovi {

// One opening of the library. Opened with RTLD_NODELETE: releasing the handle leaves the code mapped.
struct TfLiteLibrary::Loaded {
    QString path;  // the path that was tried
    TfLiteApi api{};
    void* handle = nullptr;
    bool ok = false;
    QString error;

    Loaded() = default;
    Loaded(const Loaded&) = delete;
    Loaded& operator=(const Loaded&) = delete;
    ~Loaded() {
        if (handle) dlclose(handle);
    }
};

namespace {

using LoadedLibrary = TfLiteLibrary::Loaded;

QString programDir() {
    return QCoreApplication::instance() ? QCoreApplication::applicationDirPath() : QStringLiteral(".");
}

template <typename Fn>
bool resolve(void* handle, const char* name, Fn& slot, QString& missing) {
    slot = reinterpret_cast<Fn>(dlsym(handle, name));
    if (!slot && missing.isEmpty()) missing = QString::fromLatin1(name);
    return slot != nullptr;
}

// The loader maps a shared library's segments straight from the file: a truncated file ends in SIGBUS inside
// dlopen instead of an error. So the ELF header, the program headers and every segment's bytes must lie
// within the file before it is opened.
QString elfLayoutProblem(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read %1").arg(path);
    const qint64 size = file.size();
    Elf64_Ehdr eh{};
    if (file.read(reinterpret_cast<char*>(&eh), sizeof eh) != qint64(sizeof eh) ||
        std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0 || eh.e_ident[EI_CLASS] != ELFCLASS64)
        return QStringLiteral("%1 is not a 64-bit shared library").arg(path);
    auto within = [size](quint64 offset, quint64 length) {
        return offset <= quint64(size) && length <= quint64(size) - offset;
    };
    if (eh.e_phentsize != sizeof(Elf64_Phdr) ||
        !within(eh.e_phoff, quint64(eh.e_phnum) * sizeof(Elf64_Phdr)) ||
        !within(eh.e_shoff, quint64(eh.e_shnum) * eh.e_shentsize))
        return QStringLiteral("%1 is truncated").arg(path);
    for (int i = 0; i < eh.e_phnum; ++i) {
        Elf64_Phdr ph{};
        if (!file.seek(qint64(eh.e_phoff) + i * qint64(sizeof ph)) ||
            file.read(reinterpret_cast<char*>(&ph), sizeof ph) != qint64(sizeof ph) ||
            !within(ph.p_offset, ph.p_filesz))
            return QStringLiteral("%1 is truncated").arg(path);
    }
    return {};
}

std::shared_ptr<LoadedLibrary> openLibrary(const QString& path) {
    auto lib = std::make_shared<LoadedLibrary>();
    lib->path = path;
    if (!QFile::exists(path)) {
        lib->error = QStringLiteral("TensorFlow Lite library not found at %1").arg(path);
        return lib;
    }
    if (const QString problem = elfLayoutProblem(path); !problem.isEmpty()) {
        lib->error = QStringLiteral("cannot open %1: %2").arg(path, problem);
        return lib;
    }
    void* handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
    if (!handle) {
        lib->error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(dlerror()));
        return lib;
    }
    lib->handle = handle;
    TfLiteApi& a = lib->api;
    QString missing;
    resolve(handle, "TfLiteVersion", a.version, missing);
    resolve(handle, "TfLiteModelCreate", a.modelCreate, missing);
    resolve(handle, "TfLiteModelDelete", a.modelDelete, missing);
    resolve(handle, "TfLiteInterpreterOptionsCreate", a.optionsCreate, missing);
    resolve(handle, "TfLiteInterpreterOptionsDelete", a.optionsDelete, missing);
    resolve(handle, "TfLiteInterpreterOptionsSetNumThreads", a.optionsSetNumThreads, missing);
    resolve(handle, "TfLiteInterpreterOptionsAddDelegate", a.optionsAddDelegate, missing);
    resolve(handle, "TfLiteInterpreterCreate", a.interpreterCreate, missing);
    resolve(handle, "TfLiteInterpreterDelete", a.interpreterDelete, missing);
    resolve(handle, "TfLiteInterpreterGetInputTensorCount", a.inputTensorCount, missing);
    resolve(handle, "TfLiteInterpreterGetInputTensor", a.inputTensor, missing);
    resolve(handle, "TfLiteInterpreterResizeInputTensor", a.resizeInputTensor, missing);
    resolve(handle, "TfLiteInterpreterAllocateTensors", a.allocateTensors, missing);
    resolve(handle, "TfLiteInterpreterInvoke", a.invoke, missing);
    resolve(handle, "TfLiteInterpreterGetOutputTensorCount", a.outputTensorCount, missing);
    resolve(handle, "TfLiteInterpreterGetOutputTensor", a.outputTensor, missing);
    resolve(handle, "TfLiteTensorType", a.tensorType, missing);
    resolve(handle, "TfLiteTensorNumDims", a.tensorNumDims, missing);
    resolve(handle, "TfLiteTensorDim", a.tensorDim, missing);
    resolve(handle, "TfLiteTensorByteSize", a.tensorByteSize, missing);
    resolve(handle, "TfLiteTensorCopyFromBuffer", a.tensorCopyFromBuffer, missing);
    resolve(handle, "TfLiteTensorCopyToBuffer", a.tensorCopyToBuffer, missing);
    if (!missing.isEmpty()) {
        lib->error = QStringLiteral("%1 lacks the function %2").arg(path, missing);
        return lib;
    }
    // The delegate and the tensor names are optional: without them the built-in kernels run and outputs are
    // told apart by their shapes.
    QString optional;
    resolve(handle, "TfLiteTensorName", a.tensorName, optional);
    resolve(handle, "TfLiteXNNPackDelegateCreate", a.xnnpackCreate, optional);
    resolve(handle, "TfLiteXNNPackDelegateDelete", a.xnnpackDelete, optional);
    if (!a.xnnpackCreate || !a.xnnpackDelete) a.xnnpackCreate = nullptr, a.xnnpackDelete = nullptr;
    lib->ok = true;
    return lib;
}

}  // namespace

QString FacePaths::blobsDir() {
    const QByteArray env = qgetenv("PELWICK_BLOBS_DIR");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    return programDir() + QStringLiteral("/blobs");
}

QString FacePaths::assetsDir(const QString& engineAssets) {
    const QByteArray env = qgetenv("PELWICK_ASSETS_DIR");
    if (!env.isEmpty()) return QString::fromLocal8Bit(env);
    if (!engineAssets.isEmpty()) return engineAssets + QStringLiteral("/assets");
    return programDir() + QStringLiteral("/data/engine_assets/assets");
}

TfLiteLibrary::TfLiteLibrary() = default;

TfLiteLibrary::~TfLiteLibrary() = default;

QString TfLiteLibrary::libraryPath() {
    return FacePaths::blobsDir() + QStringLiteral("/libtensorflowlite_c.so");
}

std::shared_ptr<const TfLiteApi> TfLiteLibrary::api(QString* error) {
    const QString path = libraryPath();
    std::lock_guard lock(_mutex);
    if (!_loaded || (!_loaded->ok && _loaded->path != path)) _loaded = openLibrary(path);
    if (!_loaded->ok) {
        if (error) *error = _loaded->error;
        return nullptr;
    }
    return std::shared_ptr<const TfLiteApi>(_loaded, &_loaded->api);
}

int availableCores() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof(set), &set) == 0) {
        const int n = CPU_COUNT(&set);
        if (n > 0) return n;
    }
    return std::max(1, QThread::idealThreadCount());
}

std::shared_ptr<TfLiteInterpreter> TfLiteInterpreter::fromFile(TfLiteLibrary& library, const QString& path,
                                                               const InterpreterSettings& settings,
                                                               QString* error) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (error) *error = QStringLiteral("cannot read the model %1: %2").arg(path, file.errorString());
        return nullptr;
    }
    return fromBytes(library, file.readAll(), settings, error);
}

std::shared_ptr<TfLiteInterpreter> TfLiteInterpreter::fromBytes(TfLiteLibrary& library, QByteArray bytes,
                                                                const InterpreterSettings& settings,
                                                                QString* error) {
    QString reason;
    std::shared_ptr<const TfLiteApi> held = library.api(&reason);
    const TfLiteApi* api = held.get();
    if (!api) {
        if (error) *error = reason;
        return nullptr;
    }
    // A flatbuffer model starts with its root offset and the identifier "TFL3"; the library checks the rest.
    if (bytes.size() < 8 || std::memcmp(bytes.constData() + 4, "TFL3", 4) != 0) {
        if (error) *error = QStringLiteral("not a TensorFlow Lite model (%1 bytes)").arg(bytes.size());
        return nullptr;
    }
    std::shared_ptr<TfLiteInterpreter> self(new TfLiteInterpreter);
    self->_library = std::move(held);
    self->_api = api;
    self->_bytes = std::move(bytes);
    self->_model = api->modelCreate(self->_bytes.constData(), size_t(self->_bytes.size()));
    if (!self->_model) {
        if (error) *error = QStringLiteral("the model cannot be read");
        return nullptr;
    }
    self->_options = api->optionsCreate();
    const int cores = availableCores();
    if (settings.threads > 0) api->optionsSetNumThreads(self->_options, std::min(settings.threads, cores));
    if (settings.xnnpack) {
        if (!api->xnnpackCreate) {
            if (error) *error = QStringLiteral("the library has no XNNPACK delegate");
            return nullptr;
        }
        // The 2.9 options: int32 num_threads first, then flags and a weights cache; zeroed means defaults.
        alignas(8) std::array<unsigned char, 64> options{};
        const int32_t threads = std::clamp(settings.xnnpackThreads, 1, cores);
        std::memcpy(options.data(), &threads, sizeof threads);
        self->_delegate = api->xnnpackCreate(options.data());
        if (!self->_delegate) {
            if (error) *error = QStringLiteral("the XNNPACK delegate cannot be created");
            return nullptr;
        }
        api->optionsAddDelegate(self->_options, self->_delegate);
    }
    self->_interpreter = api->interpreterCreate(self->_model, self->_options);
    if (!self->_interpreter) {
        if (error) *error = QStringLiteral("the interpreter cannot be created");
        return nullptr;
    }
    if (api->allocateTensors(self->_interpreter) != 0) {
        if (error) *error = QStringLiteral("the tensors cannot be allocated");
        return nullptr;
    }
    return self;
}

TfLiteInterpreter::~TfLiteInterpreter() {
    if (!_api) return;
    if (_interpreter) _api->interpreterDelete(_interpreter);
    if (_delegate) _api->xnnpackDelete(_delegate);
    if (_options) _api->optionsDelete(_options);
    if (_model) _api->modelDelete(_model);
}

int TfLiteInterpreter::inputCount() const {
    return _api->inputTensorCount(_interpreter);
}
int TfLiteInterpreter::outputCount() const {
    return _api->outputTensorCount(_interpreter);
}

namespace {
std::vector<int> shapeOf(const TfLiteApi* api, const tflite_c::Tensor* t) {
    std::vector<int> shape;
    if (!t) return shape;
    const int n = api->tensorNumDims(t);
    for (int i = 0; i < n; ++i) shape.push_back(api->tensorDim(t, i));
    return shape;
}
}  // namespace

size_t shapeElementCount(const std::vector<int>& shape) {
    if (shape.empty()) return 0;
    return std::accumulate(shape.begin(), shape.end(), size_t(1),
                           [](size_t a, int d) { return d > 0 ? a * size_t(d) : 0; });
}

std::vector<int> TfLiteInterpreter::inputShape(int index) const {
    return shapeOf(_api, _api->inputTensor(_interpreter, index));
}
std::vector<int> TfLiteInterpreter::outputShape(int index) const {
    return shapeOf(_api, _api->outputTensor(_interpreter, index));
}
int TfLiteInterpreter::outputType(int index) const {
    const tflite_c::Tensor* t = _api->outputTensor(_interpreter, index);
    return t ? _api->tensorType(t) : -1;
}

QString TfLiteInterpreter::outputName(int index) const {
    const tflite_c::Tensor* t = _api->outputTensor(_interpreter, index);
    const char* name = t && _api->tensorName ? _api->tensorName(t) : nullptr;
    return name ? QString::fromUtf8(name) : QString();
}

bool TfLiteInterpreter::run(const float* input, size_t count, std::vector<std::vector<float>>& outputs,
                            QString* error) {
    auto fail = [error](QString why) {
        if (error) *error = std::move(why);
        return false;
    };
    std::lock_guard lock(_runMutex);
    if (inputCount() != 1) return fail(QStringLiteral("the model has %1 inputs, not 1").arg(inputCount()));
    tflite_c::Tensor* in = _api->inputTensor(_interpreter, 0);
    if (_api->tensorType(in) != tflite_c::kFloat32)
        return fail(QStringLiteral("the model input is not float32"));
    const size_t inBytes = count * sizeof(float);
    if (_api->tensorByteSize(in) != inBytes)
        return fail(QStringLiteral("the model input holds %1 bytes, not %2")
                        .arg(_api->tensorByteSize(in))
                        .arg(inBytes));
    if (_api->tensorCopyFromBuffer(in, input, inBytes) != 0)
        return fail(QStringLiteral("cannot set the input"));
    if (_api->invoke(_interpreter) != 0) return fail(QStringLiteral("the model run failed"));
    const int n = outputCount();
    outputs.resize(size_t(n));
    for (int i = 0; i < n; ++i) {
        const tflite_c::Tensor* out = _api->outputTensor(_interpreter, i);
        if (_api->tensorType(out) != tflite_c::kFloat32)
            return fail(QStringLiteral("output %1 is not float32").arg(i));
        const size_t bytes = _api->tensorByteSize(out);
        outputs[size_t(i)].resize(bytes / sizeof(float));
        if (_api->tensorCopyToBuffer(out, outputs[size_t(i)].data(), bytes) != 0)
            return fail(QStringLiteral("cannot read output %1").arg(i));
    }
    return true;
}

}  // namespace darnovi
