#!/usr/bin/python3
"""Draws the vorticity of a grid file written by viruraz-batch --vtk, with the grid lines over
it, by VTK's own offscreen renderer (Debian's python3-vtk9), into a PNG file.

Debian's VTK renders through X even offscreen; without a display run it under Xvfb:
    xvfb-run -a /usr/bin/python3 scripts/vtk_picture.py run/field_015000.vts picture.png
"""
import argparse
import sys

import vtkmodules.vtkRenderingOpenGL2  # noqa: F401  (the OpenGL back end of the renderer)
from vtkmodules.vtkIOImage import vtkPNGWriter
from vtkmodules.vtkIOXML import vtkXMLStructuredGridReader
from vtkmodules.vtkRenderingAnnotation import vtkScalarBarActor
from vtkmodules.vtkRenderingCore import (vtkActor, vtkColorTransferFunction, vtkDataSetMapper,
                                         vtkRenderer, vtkRenderWindow, vtkWindowToImageFilter)


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("field", help="a field_NNNNNN.vts file")
    ap.add_argument("png", help="the picture to write")
    ap.add_argument("--size", default="720x400", help="width x height in pixels")
    ap.add_argument("--range", type=float, default=1.5,
                    help="vorticity shown from -RANGE (blue) to +RANGE (red)")
    ap.add_argument("--centre", default="3,0", help="x,y of the picture's centre")
    ap.add_argument("--height", type=float, default=5.0, help="height shown, in diameters")
    args = ap.parse_args()
    width, height = (int(n) for n in args.size.split("x"))
    cx, cy = (float(n) for n in args.centre.split(","))

    reader = vtkXMLStructuredGridReader()
    reader.SetFileName(args.field)
    reader.Update()
    if reader.GetErrorCode() != 0 or reader.GetOutput().GetNumberOfPoints() == 0:
        sys.exit(f"vtk_picture.py: cannot read {args.field}")
    t = reader.GetOutput().GetFieldData().GetArray("TimeValue").GetValue(0)

    # Clockwise vorticity blue, counter-clockwise red, still fluid white.
    colours = vtkColorTransferFunction()
    colours.AddRGBPoint(-args.range, 0.10, 0.25, 0.75)
    colours.AddRGBPoint(0.0, 1.0, 1.0, 1.0)
    colours.AddRGBPoint(args.range, 0.75, 0.10, 0.10)
    colours.ClampingOn()

    field = vtkDataSetMapper()
    field.SetInputConnection(reader.GetOutputPort())
    field.SetScalarModeToUsePointFieldData()
    field.SelectColorArray("vorticity")
    field.SetLookupTable(colours)
    field.SetScalarRange(-args.range, args.range)
    field.InterpolateScalarsBeforeMappingOn()
    surface = vtkActor()
    surface.SetMapper(field)

    lines = vtkDataSetMapper()
    lines.SetInputConnection(reader.GetOutputPort())
    lines.ScalarVisibilityOff()
    grid = vtkActor()
    grid.SetMapper(lines)
    grid.GetProperty().SetRepresentationToWireframe()
    grid.GetProperty().SetColor(0.35, 0.35, 0.35)
    grid.GetProperty().SetOpacity(0.35)

    bar = vtkScalarBarActor()
    bar.SetLookupTable(colours)
    bar.SetTitle(f"vorticity, t = {t:.6g}")
    bar.SetOrientationToHorizontal()
    bar.SetTextPositionToPrecedeScalarBar()
    bar.SetPosition(0.25, 0.01)
    bar.SetWidth(0.5)
    bar.SetHeight(0.16)
    bar.SetNumberOfLabels(5)
    for text in (bar.GetTitleTextProperty(), bar.GetLabelTextProperty()):
        text.SetColor(0.1, 0.1, 0.1)
        text.ShadowOff()
        text.ItalicOff()

    renderer = vtkRenderer()
    renderer.SetBackground(0.82, 0.82, 0.82)  # the cylinder is the grid's hole: grey
    renderer.AddActor(surface)
    renderer.AddActor(grid)
    renderer.AddActor2D(bar)
    camera = renderer.GetActiveCamera()
    camera.ParallelProjectionOn()
    camera.SetFocalPoint(cx, cy, 0)
    camera.SetPosition(cx, cy, 10)
    camera.SetViewUp(0, 1, 0)
    camera.SetParallelScale(args.height / 2)
    renderer.ResetCameraClippingRange()

    window = vtkRenderWindow()
    window.SetOffScreenRendering(1)
    window.SetSize(width, height)
    window.AddRenderer(renderer)
    window.Render()

    shot = vtkWindowToImageFilter()
    shot.SetInput(window)
    shot.ReadFrontBufferOff()
    shot.Update()
    out = vtkPNGWriter()
    out.SetFileName(args.png)
    out.SetInputConnection(shot.GetOutputPort())
    out.Write()


if __name__ == "__main__":
    main()
