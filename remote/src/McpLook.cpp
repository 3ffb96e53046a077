// Look pictures: the picture job (PNG, else JPEG, within the image bound, as
// Base64) and the look tool's result. The picture job runs on a pooled worker
// thread and touches only its own copy of the picture.
#include <stb_image_write.h>

#include "McpJson.h"

namespace ovrak {

namespace mcp {
namespace {

void appendBytes(void* context, void* data, int size) {
  static_cast<std::string*>(context)->append(static_cast<const char*>(data), static_cast<std::size_t>(size));
}

}  // namespace

EncodedPicture encodePicture(int width, int height, const std::uint8_t* pixels, std::uint64_t bound) {
  if (width <= 0 || height <= 0 || !pixels) return {};
  std::string bytes;
  if (stbi_write_png_to_func(appendBytes, &bytes, width, height, 4, pixels, width * 4) && !bytes.empty() &&
      base64Length(bytes.size()) <= bound)
    return {base64Encode(bytes), "image/png", 0};
  for (const int quality : {90, 80, 65, 50, 35}) {
    bytes.clear();
    if (stbi_write_jpg_to_func(appendBytes, &bytes, width, height, 4, pixels, quality) && !bytes.empty() &&
        base64Length(bytes.size()) <= bound)
      return {base64Encode(bytes), "image/jpeg", quality};
  }
  return {};
}

LookAnswer failedLookAnswer(std::string reason) {
  LookAnswer a;
  a.reason = std::move(reason);
  return a;
}

LookAnswer makeLookAnswer(const LookCaptureResult& picture, std::uint64_t imageBound) {
  // The pixels must hold the whole picture before the writer reads them.
  const bool whole = picture.pixels && picture.width > 0 && picture.height > 0 &&
                     picture.pixels->size() >= static_cast<std::size_t>(picture.width) *
                                                    static_cast<std::size_t>(picture.height) * 4;
  EncodedPicture e =
      whole ? encodePicture(picture.width, picture.height, picture.pixels->data(), imageBound) : EncodedPicture{};
  if (e.data.empty())
    return failedLookAnswer("refused: no encoding of the " + std::to_string(picture.width) + "x" +
                            std::to_string(picture.height) + " picture fits this server's " +
                            std::to_string(imageBound) + "-byte image bound");
  LookAnswer a;
  a.ok = 1;
  a.data = std::move(e.data);
  a.mimeType = std::move(e.mimeType);
  a.width = picture.width;
  a.height = picture.height;
  a.sourceWidth = picture.sourceWidth;
  a.sourceHeight = picture.sourceHeight;
  return a;
}

http::HttpResponse McpHandler::lookResult(const PendingLook& look, const LookAnswer& answer) const {
  const Json id = Json::parse(look.id, nullptr, false);
  if (!answer.ok) return textResult(*this, id, "look", remote::RemoteAnswer{false, answer.reason});
  if (answer.data.size() > imageBound)
    return textResult(*this, id, "look",
                      remote::RemoteAnswer{false, "refused: the picture is " + std::to_string(answer.data.size()) +
                                                " bytes of base64, over this server's " + std::to_string(imageBound) +
                                                "-byte image bound"});
  std::string caption = look.target + " \xE2\x80\x94 " + std::to_string(answer.width) + "\xC3\x97" +
                        std::to_string(answer.height);
  if (answer.sourceWidth > 0 && answer.sourceHeight > 0 &&
      (answer.sourceWidth != answer.width || answer.sourceHeight != answer.height))
    caption += " (of " + std::to_string(answer.sourceWidth) + "\xC3\x97" + std::to_string(answer.sourceHeight) + ")";
  caption += ", " + answer.mimeType;
  const Json result = {
      {"resultType", "complete"},
      {"content", Json::array({{{"type", "image"}, {"data", answer.data}, {"mimeType", answer.mimeType}},
                               {{"type", "text"}, {"text", std::move(caption)}}})},
      {"isError", false},
      {"_meta", serverInfoMeta(*this)}};
  return jsonRpcResult(200, id, result);
}

}  // namespace mcp
}  // namespace ovrak
