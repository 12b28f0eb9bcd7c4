// Start-position entry points: the host's texts into buffers of fixed width,
// then one call of the store.
#include <jni.h>

#include <cstdint>
#include <string>

#include "bridge/jni_string.h"
#include "bridge/library_state.h"
#include "bridge/start_pos_record.h"
#include "bridge/start_pos_store.h"
#include "channel/command_block.h"

#define CV_EXPORT(name) JNIEXPORT JNICALL Java_org_pelk_tolvik_sage_cinevo_CinevoViewer_##name

namespace {

constexpr std::size_t kIdBufferSize = 16;     // 15 bytes + terminator
constexpr std::size_t kExtraBufferSize = 16;  // 15 bytes + terminator

// nStartPos of the block, 0 while no block is mapped.
std::int32_t BlockStartPos() {
  cv::ViewerCommandBlock* block = cv::CommandBlock();
  return block != nullptr ? cv::LoadField(block->nStartPos) : 0;
}

}  // namespace

extern "C" {

jint CV_EXPORT(getStartPos)(JNIEnv* env, jobject, jstring id) {
  char szId[kIdBufferSize];
  cv::CopyJavaText(env, id, szId, sizeof szId);
  const std::string dir = cv::StoreDirectory();
  return cv::LibraryStartPosStore().GetStartPos(dir.c_str(), szId);
}

jstring CV_EXPORT(getStartPosTitle)(JNIEnv* env, jobject, jstring id) {
  char szId[kIdBufferSize];
  cv::CopyJavaText(env, id, szId, sizeof szId);
  const std::string dir = cv::StoreDirectory();
  char szTitle[cv::kTitleBufferSize];
  cv::LibraryStartPosStore().GetStartPosTitle(dir.c_str(), szId, szTitle);
  return szTitle[0] != '\0' ? env->NewStringUTF(szTitle) : nullptr;
}

void CV_EXPORT(SetStartPos)(JNIEnv* env, jobject, jstring id, jstring title, jint,
                            jstring extra) {
  char szId[kIdBufferSize];
  char szTitle[cv::kTitleBufferSize];
  char szExtra[kExtraBufferSize];
  cv::CopyJavaText(env, id, szId, sizeof szId);
  cv::CopyJavaText(env, title, szTitle, sizeof szTitle);
  cv::CopyJavaText(env, extra, szExtra, sizeof szExtra);
  const std::string dir = cv::StoreDirectory();
  cv::LibraryStartPosStore().SetStartPos(dir.c_str(), szId, szTitle, szExtra);
}

void CV_EXPORT(SavePlayerStartPos)(JNIEnv* env, jobject, jstring id, jstring title,
                                   jstring extra) {
  char szId[kIdBufferSize];
  char szTitle[cv::kTitleBufferSize];
  char szExtra[kExtraBufferSize];
  cv::CopyJavaText(env, id, szId, sizeof szId);
  cv::CopyJavaText(env, title, szTitle, sizeof szTitle);
  cv::CopyJavaText(env, extra, szExtra, sizeof szExtra);
  const std::string dir = cv::StoreDirectory();
  cv::LibraryStartPosStore().SavePlayerStartPos(dir.c_str(), szId, szTitle, szExtra,
                                                BlockStartPos);
}

}  // extern "C"
