// The body of the async function that the renderer runs for each picture. The renderer puts
// `const options = {id, svg, width, height, scale};` in front of it; the function answers
// the picture as a PNG data URL, or undefined when the page could not draw it.

async function renderSVG(id, svg, width = 1000, height = 1000) {
    const image = new Image();
    // An inert document: markup parsed here runs no script and loads nothing.
    const holder = new DOMParser().parseFromString("", "text/html").createElement("div");
    holder.innerHTML = svg;
    let drawWidth = width;
    let drawHeight = height;
    const root = holder.firstElementChild;
    if (root) {
        const box = root.getAttribute("viewBox").split(" ");
        const svgWidth = box[2];
        const svgHeight = box[3];
        const factor = Math.min(width / svgWidth, height / svgHeight);
        drawWidth = svgWidth * factor;
        drawHeight = svgHeight * factor;
    }
    await new Promise((resolve, reject) => {
        image.onload = resolve;
        image.onerror = () => reject(new Error("The picture of " + id + " did not load."));
        image.src = "data:image/svg+xml;charset=utf-8," + encodeURIComponent(svg);
    });
    // Draw only once the picture is decoded, or the canvas may stay empty.
    await image.decode();
    const canvas = document.createElement("canvas");
    canvas.width = width;
    canvas.height = height;
    canvas.getContext("2d").drawImage(image, (width - drawWidth) / 2, (height - drawHeight) / 2,
                                      drawWidth, drawHeight);
    return canvas.toDataURL("image/png");
}

// The page keeps each render's promise under its identifier until its answer has been
// read, so the answer comes once the picture has really been drawn.
if (!window.images) window.images = {};
if (window.images.hasOwnProperty(options.id) == false) {
    window.images[options.id] = renderSVG(options.id,
        options.svg,
        options.width,
        options.height,
        options.scale);
}
try {
    return await window.images[options.id];
} catch (error) {
    return undefined;
} finally {
    delete window.images[options.id];
}
