#pragma once
// The two transfer shapes the voice and haptic groups share: an upload (start, chunks, stop, with
// the keyboard's open update closed and the upload started again) and a real-time stream (start,
// pieces as each reply arrives, stop). Each group passes its own requests as callables returning
// a reply with `status` and `statusText`; progress records follow every step.
#include <cstddef>
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "device/frame/report.h"
#include "device/sdk/operation_registry.h"
#include "device/sdk/progress.h"
#include "util/log.h"

namespace quorvex::sdk {

// Sends progress record `record` when there is a receiver.
inline void sendProgress(const ProgressFn& progress, nlohmann::json record) {
  if (progress) progress(record);
}

namespace flow {

inline constexpr int kStatusOk = 0;
inline constexpr int kStatusUpdating = 1;           // an update is still open in the keyboard
inline constexpr int kLastAcceptedStreamStatus = 5;  // up to "buffer full" a piece counts as taken
// How often an upload closes an open update and starts again before it gives up.
inline constexpr int kMaxUploadRestarts = 3;

// {current, total, percentage, <stepField>: step}
nlohmann::json record(const char* stepField, std::uint64_t current, std::uint64_t total, const char* step);
// Bytes from..from+count-1 of data (fewer at its end).
proto::Bytes slice(const proto::Bytes& data, std::size_t from, std::size_t count);

// Uploads `data` from `firstOffset` on in chunks of `chunkSize`: start() (status 1: stop() and
// start again, at most kMaxUploadRestarts times), sendChunk(offset, bytes) for every chunk, stop().
// Steps start, sending, done or error:start / error:stop; the reply that decided is returned.
template <class Reply, class Start, class SendChunk, class Stop>
Awaitable<Reply> upload(Start start, SendChunk sendChunk, Stop stop, const proto::Bytes& data,
                        std::size_t firstOffset, std::size_t chunkSize, ProgressFn progress, std::string what) {
  const std::uint64_t size = data.size();
  for (int restarts = 0;; ++restarts) {
    sendProgress(progress, record("updateStatus", 0, size, "start"));
    const Reply started = co_await start();
    if (started.status == kStatusOk) break;
    if (started.status != kStatusUpdating || restarts >= kMaxUploadRestarts) {
      logLine(what + " upload refused at start: " + started.statusText);
      sendProgress(progress, record("updateStatus", 0, size, "error:start"));
      co_return started;
    }
    const Reply closed = co_await stop();
    if (closed.status != kStatusOk) {
      logLine(what + " upload could not close the open update: " + closed.statusText);
      sendProgress(progress, record("updateStatus", 0, size, "error:start"));
      co_return closed;
    }
  }
  for (std::size_t offset = firstOffset; offset < data.size(); offset += chunkSize) {
    proto::Bytes chunk = slice(data, offset, chunkSize);
    const std::size_t end = offset + chunk.size();
    co_await sendChunk(static_cast<std::uint32_t>(offset), std::move(chunk));
    sendProgress(progress, record("updateStatus", end, size, "sending"));
  }
  const Reply stopped = co_await stop();
  if (stopped.status == kStatusOk) {
    sendProgress(progress, record("updateStatus", size, size, "done"));
  } else {
    logLine(what + " upload refused at stop: " + stopped.statusText);
    sendProgress(progress, record("updateStatus", 0, size, "error:stop"));
  }
  co_return stopped;
}

// The control codes of a real-time stream.
struct StreamControls {
  int stop = 0;
  int start = 1;
  int transmit = 2;
};

// Streams `data` in pieces of `pieceSize` through send(control, bytes): start, every piece as the
// previous reply arrives (a status above kLastAcceptedStreamStatus sends stop and ends), stop.
// Steps rtStart, rtDone or error:rtStart / error:rtSend / error:rtStop.
template <class Reply, class Send>
Awaitable<Reply> stream(Send send, const proto::Bytes& data, std::size_t pieceSize, StreamControls controls,
                        ProgressFn progress, std::string what) {
  const std::uint64_t total = data.size();
  const proto::Bytes none;  // named: no owning temporary inside co_await (g++ 12)
  sendProgress(progress, record("rtStatus", 0, total, "rtStart"));
  const Reply started = co_await send(controls.start, none);
  if (started.status != kStatusOk) {
    logLine(what + " stream refused at start: " + started.statusText);
    sendProgress(progress, record("rtStatus", 0, total, "error:rtStart"));
    co_return started;
  }
  for (std::size_t offset = 0; offset < data.size(); offset += pieceSize) {
    proto::Bytes piece = slice(data, offset, pieceSize);
    const Reply sent = co_await send(controls.transmit, std::move(piece));
    if (sent.status > kLastAcceptedStreamStatus) {
      logLine(what + " stream refused a piece: " + sent.statusText);
      sendProgress(progress, record("rtStatus", offset, total, "error:rtSend"));
      co_await send(controls.stop, none);
      co_return sent;
    }
  }
  const Reply stopped = co_await send(controls.stop, none);
  if (stopped.status == kStatusOk) {
    sendProgress(progress, record("rtStatus", total, total, "rtDone"));
  } else {
    logLine(what + " stream refused at stop: " + stopped.statusText);
    sendProgress(progress, record("rtStatus", total, total, "error:rtStop"));
  }
  co_return stopped;
}

}  // namespace flow
}  // namespace quorvex::sdk
