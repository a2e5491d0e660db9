// The asset group initialisation window (menu 289, "资产组数据初始化"): the
// asset groups the operator sees, the figures and initial securities of an
// initialised group (functions 6528, 6361), and the (re)generation of a
// group's initial data (6362).
#pragma once
#include <memory>
#include <string>

#include "host/controls/controls.h"
#include "host/controls/grid/treelist.h"
#include "module/util/grid/class_dx_tree.h"
#include "sqltexts/review_texts.h"

class QCloseEvent;

namespace lum {

class TfrmAssetGroupInfo : public TLumForm {
 public:
  explicit TfrmAssetGroupInfo(QWidget* parent = nullptr);
  ~TfrmAssetGroupInfo() override;

  TdxTreeList* dxtlAssetGroup;
  TdxTreeList* dxtlAsset;
  TdxTreeList* dxtlStock;
  TLumBitBtn* hbtnCreateInfo;  // 生成初始数据

  // The three column sets with their layouts, then the group list.
  void FormCreate();
  // Saves the layouts; the window frees itself.
  void FormClose();
  // An initialised group ("已生成"): its figures and initial securities.
  void dxtlAssetGroupClick(QWidget* Sender);
  // Initialises the current group (asking first when it already was), then
  // reloads the group list.
  void hbtnCreateInfoClick(QWidget* Sender);

 private:
  void closeEvent(QCloseEvent* event) override;
  void BuildControls();
  void DeclareColumns();
  void LoadGroups();
  // The group number and "vc_info" of the current line; false without one.
  bool CurrentGroup(std::string& group, std::string& info) const;
  std::string RegistryKey(const char* grid) const;

  std::unique_ptr<TClassDxTree> groups_;
  std::unique_ptr<TClassDxTree> assets_;
  std::unique_ptr<TClassDxTree> stocks_;
};

}  // namespace lum
