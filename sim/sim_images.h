#pragma once
// Images the simulator serves: the employee QR code and placeholder photos (marks, profile, documents).
#include <QByteArray>
#include <QString>

namespace darnovi::sim {

// A PNG of the QR code of `payload` (byte mode, error correction M), 8 pixels per module with a quiet zone
// of 4 modules; empty when the text cannot be encoded.
QByteArray qrCodePng(const QString& payload);

// A small JPEG standing in for a photo: a head-and-shoulders drawing whose colours follow `seed`, or, with
// `document` set, a sheet with text lines. The same seed always gives the same bytes.
QByteArray placeholderJpeg(const QString& seed, bool document = false);

}  // namespace darnovi::sim
