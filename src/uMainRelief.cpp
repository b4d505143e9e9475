// Generating the relief and saving it as STL.
#include "uMain.h"

#include "ReliefMesh.h"
#include "RenderView.h"
#include "StlExport.h"

#include "numbers/Numbers.h"
#include "widgets/Application.h"
#include "widgets/LocalPath.h"
#include "widgets/Question.h"

#include <QFileInfo>

#include <vtkPolyData.h>

namespace {

double ValueOf(const plat::TEdit* edit) {
    return plat::StrToFloat(edit->text().toStdString());
}

} // namespace

void TfrmMain::btnGerarClick() {
    StatusBegin(0);
    const plat::TBitmap32 src_raster(image->Bitmap());

    TReliefParams params;
    params.tamanho = ValueOf(edtLargura);
    params.zDim = ValueOf(edtZ);
    params.tk = ValueOf(edtEspessura);
    // Read when the first height is evaluated, after the three above.
    params.borda = [this] { return ValueOf(edtBorda); };

    // The previous mesh stays until the new one is complete.
    polydata = BuildRelief(src_raster, params, bNegativo);
    RenderWindow->ShowPreview(polydata);
    btnSalvar->setEnabled(true);
    SalvarSTL1->setEnabled(true);
    StatusEndGeneration();
    // The previous mesh and pipeline, and the new mesh's scaffolding, are gone.
    plat::TApplication::ReturnFreedMemory();
}

void TfrmMain::btnSalvarClick() {
    // Nothing to save: no dialog and no status step.
    if (!polydata) return;
    if (!sd.Execute(this)) return;

    const std::string chosen = plat::LocalPath(sd.FileName);
    const std::string filename = StlFileName(chosen);
    // One question, about the name that is written; the dialog asks none.
    const QString shown = plat::ShownPath(filename);
    const QFileInfo existing(shown);
    if (existing.exists() && !existing.isDir() &&
        !plat::AskYesNo(
            this, QStringLiteral("O arquivo \"%1\" já existe. Deseja substituí-lo?").arg(shown)))
        return;

    StatusBegin(1);
    // The mesh as it stands once pending messages have run; a close queued before
    // the save may have released it.
    const vtkSmartPointer<vtkPolyData> mesh = polydata;
    if (!mesh) {
        StatusEndNothingDone();
        return;
    }
    SaveStl(mesh, filename);
    StatusEndSave();
    plat::TApplication::ReturnFreedMemory();
}
