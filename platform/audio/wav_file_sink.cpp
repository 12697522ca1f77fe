// The WAV file sink: what the device plays goes into a 16-bit stereo WAV file.
#include <stdlib.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>

#include "platform/audio/audio_device.h"

namespace qm::platform::audio {
namespace {

void PutLittle(uint8_t* at, uint32_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) at[i] = static_cast<uint8_t>(value >> (8 * i));
}

// The 44-byte header of 16-bit stereo PCM at `rate` with `dataBytes` of data.
std::vector<uint8_t> WavHeader(int rate, uint64_t dataBytes) {
  std::vector<uint8_t> header(44);
  const auto data = static_cast<uint32_t>(dataBytes > 0xFFFFFFFFull - 36 ? 0xFFFFFFFFull - 36 : dataBytes);
  std::memcpy(header.data(), "RIFF", 4);
  PutLittle(&header[4], data + 36, 4);
  std::memcpy(&header[8], "WAVEfmt ", 8);
  PutLittle(&header[16], 16, 4);
  PutLittle(&header[20], 1, 2);  // PCM
  PutLittle(&header[22], 2, 2);  // stereo
  PutLittle(&header[24], static_cast<uint32_t>(rate), 4);
  PutLittle(&header[28], static_cast<uint32_t>(rate) * 4, 4);
  PutLittle(&header[32], 4, 2);
  PutLittle(&header[34], 16, 2);
  std::memcpy(&header[36], "data", 4);
  PutLittle(&header[40], data, 4);
  return header;
}

// The files open sinks of this process are writing: a second sink on one of them finds the
// device busy, as a second user of a sound card does.
struct OpenSinkFiles {
  std::mutex lock;
  std::set<std::string> paths;
};
OpenSinkFiles& OpenFiles() {
  static OpenSinkFiles files;
  return files;
}

// The file's full path with links resolved, or its folder's and its name while it does not exist
// yet, so two names of one file give one key.
std::string SinkKey(const std::string& path) {
  if (char* full = realpath(path.c_str(), nullptr)) {
    std::string key = full;
    std::free(full);
    return key;
  }
  const std::size_t slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? "." : path.substr(0, slash == 0 ? 1 : slash);
  char* fullFolder = realpath(folder.c_str(), nullptr);
  if (fullFolder == nullptr) return path;
  std::string key = fullFolder;
  std::free(fullFolder);
  if (key.back() != '/') key += '/';
  return key + path.substr(slash == std::string::npos ? 0 : slash + 1);
}

// Claims the file for one sink; false when another sink holds it.
bool ClaimSinkFile(const std::string& path) {
  std::scoped_lock lock(OpenFiles().lock);
  return OpenFiles().paths.insert(SinkKey(path)).second;
}

void ReleaseSinkFile(const std::string& path) {
  std::scoped_lock lock(OpenFiles().lock);
  OpenFiles().paths.erase(SinkKey(path));
}

// The sink in real time: a thread plays into the file as many frames as the monotonic clock says
// a card would have played since the start, a few milliseconds at a time.
class RealTimeWavFileSink : public WavFileSink {
 public:
  using WavFileSink::WavFileSink;
  ~RealTimeWavFileSink() override { Stop(); }

  bool Start() override {
    if (pacer_.joinable()) return true;
    WavFileSink::Start();
    stopping_ = false;
    pacer_ = std::thread([this] { Pace(); });
    return true;
  }

  void Stop() override {
    {
      std::scoped_lock lock(wake_);
      stopping_ = true;
    }
    woken_.notify_all();
    if (pacer_.joinable()) pacer_.join();
    WavFileSink::Stop();
  }

 private:
  static constexpr auto kPeriod = std::chrono::milliseconds(5);

  void Pace() {
    const auto start = std::chrono::steady_clock::now();
    uint64_t played = 0;
    std::unique_lock lock(wake_);
    while (!woken_.wait_for(lock, kPeriod, [this] { return stopping_; })) {
      const auto elapsed =
          std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start);
      const uint64_t due =
          static_cast<uint64_t>(elapsed.count()) * static_cast<uint64_t>(Format().rate) / 1000000;
      if (due > played && !Advance(static_cast<int>(due - played))) return;
      played = due;
    }
  }

  std::thread pacer_;
  std::mutex wake_;
  std::condition_variable woken_;
  bool stopping_ = false;
};

std::unique_ptr<AudioDevice> OpenFileSink(const std::string& path, const AudioFormat& format,
                                          std::string& error, AudioOpenFailure& failure) {
  failure = AudioOpenFailure::kFailed;
  if (path.empty()) {
    error = "file: needs a path";
    return nullptr;
  }
  if (!ClaimSinkFile(path)) {
    error = path + ": another output is writing it";
    failure = AudioOpenFailure::kBusy;
    return nullptr;
  }
  std::FILE* file = std::fopen(path.c_str(), "wb");
  if (file == nullptr) {
    error = path + ": " + std::strerror(errno);
    ReleaseSinkFile(path);
    return nullptr;
  }
  const std::vector<uint8_t> header = WavHeader(format.rate, 0);
  if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) {
    error = path + ": " + std::strerror(errno);
    std::fclose(file);
    ReleaseSinkFile(path);
    return nullptr;
  }
  if (format.clocked) return std::make_unique<WavFileSink>(format, file, path);
  return std::make_unique<RealTimeWavFileSink>(format, file, path);
}

}  // namespace

WavFileSink::WavFileSink(const AudioFormat& format, std::FILE* file, std::string path)
    : AudioDevice(format), file_(file), path_(std::move(path)) {}

WavFileSink::~WavFileSink() { Close(); }

bool WavFileSink::Advance(int frames) {
  if (!started_ || file_ == nullptr || frames <= 0) return file_ != nullptr;
  std::vector<uint8_t> played(static_cast<std::size_t>(frames) * 4);
  Consume(played.data(), frames);
  if (std::fwrite(played.data(), 1, played.size(), file_) != played.size()) return false;
  dataBytes_ += played.size();
  return true;
}

bool WavFileSink::Close() {
  if (file_ == nullptr) return true;
  const std::vector<uint8_t> header = WavHeader(Format().rate, dataBytes_);
  bool ok = std::fseek(file_, 0, SEEK_SET) == 0 &&
            std::fwrite(header.data(), 1, header.size(), file_) == header.size();
  ok = std::fclose(file_) == 0 && ok;
  file_ = nullptr;
  ReleaseSinkFile(path_);
  return ok;
}

std::unique_ptr<AudioDevice> OpenWavFileSink(const std::string& path, const AudioFormat& format,
                                             std::string& error, AudioOpenFailure& failure) {
  return OpenFileSink(path, format, error, failure);
}

}  // namespace qm::platform::audio
